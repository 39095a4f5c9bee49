#pragma once

#include "core/json/schema.hpp"
#include "server/apidoc/documented_operations.hpp"
#include "server/http/route_description.hpp"

namespace quillet::apidoc {

// The operation object of one route: "tags" (always empty), "summary", "operationId",
// "parameters" (path parameters, then the query record's), "requestBody" and "responses", absent
// members left out. Its parameters, body and replies come from the route's description, its texts
// and statuses from `documented`; a status the route does not answer is left out. Appends the
// named schemas the object refers to onto `components`.
json::SchemaJson operation_object(const DocumentedOperation& documented,
                                  const http::RouteDescription& route,
                                  json::NamedSchemas& components);

}  // namespace quillet::apidoc
