#pragma once

#include <memory>

#include "server/api/app_state.hpp"
#include "server/http/route_table.hpp"

namespace quillet::api {

// Every route of the server with its description, registered in the order of the route table,
// each handler bound to `state`.
std::shared_ptr<const http::Router> router(AppState state);

}  // namespace quillet::api
