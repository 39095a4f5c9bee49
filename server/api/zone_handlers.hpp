#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The zone endpoints: read the zones and a zone's queue, and send a zone command over HTTP.
namespace quillet::api {

http::Reply list_zones(const AppState& state, const http::Request& request);
http::Reply get_zone(const AppState& state, const http::Request& request);
http::Reply get_queue(const AppState& state, const http::Request& request);
http::Reply zone_command(const AppState& state, const http::Request& request);

}  // namespace quillet::api
