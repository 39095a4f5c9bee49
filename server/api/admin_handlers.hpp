#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The librarian's routes: library health and scan status, the album review list, the duplicate
// report, the settings store and the request for a rescan.
namespace quillet::api {

http::Reply admin_status(const AppState& state, const http::Request& request);
http::Reply admin_albums(const AppState& state, const http::Request& request);
http::Reply admin_duplicates(const AppState& state, const http::Request& request);
http::Reply get_settings(const AppState& state, const http::Request& request);
http::Reply put_settings(const AppState& state, const http::Request& request);
http::Reply rescan(const AppState& state, const http::Request& request);

}  // namespace quillet::api
