#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The read-only listening suggestions: the paged home feed, the recommendation rows and the
// albums similar to one album. Each runs one recommendation call on the blocking pool.
namespace quillet::api {

http::Reply feed(const AppState& state, const http::Request& request);
http::Reply recommendations(const AppState& state, const http::Request& request);
http::Reply similar_albums(const AppState& state, const http::Request& request);

}  // namespace quillet::api
