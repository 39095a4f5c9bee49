#pragma once

#include <string>
#include <vector>

#include "core/json/schema.hpp"
#include "server/http/route_description.hpp"

// The OpenAPI 3.1 document of the HTTP API. Its operations come from the route descriptions the
// router reads and its component schemas from the record declarations the JSON writers use, so it
// cannot say something the server does not do. Pure: the same routes give the same document, byte
// for byte, from any thread.
namespace quillet::apidoc {

using Routes = std::vector<const http::RouteDescription*>;

// The document of every route that is an operation of the API (the admin page, the redirect, the
// document itself and /ws are not), with the component schemas those operations and the WebSocket
// messages use.
json::SchemaJson openapi(const Routes& routes);

// The document as pretty-printed JSON, two spaces per level, without a final line feed.
std::string openapi_json(const Routes& routes);

}  // namespace quillet::apidoc
