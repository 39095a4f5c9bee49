#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/api/app_state.hpp"
#include "server/http/route_table.hpp"

namespace quillet::api {

// Every route of the server with its description, registered in the order of the route table,
// each handler bound to `state`. GET /api/openapi.json answers the API document of these routes,
// made once here.
std::shared_ptr<const http::Router> router(AppState state);

// The descriptions of the routes `router` registers, in the same order, without binding any
// state: what the API document is made from.
std::vector<http::RouteDescription> route_descriptions();

// The API document of the route table as pretty-printed JSON (no final line feed), byte for byte
// what GET /api/openapi.json answers.
std::string openapi_json();

}  // namespace quillet::api
