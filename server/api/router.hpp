#pragma once

#include <memory>

#include "server/api/app_state.hpp"
#include "server/api/route_table.hpp"

namespace quillet::api {

// Every route of the server, registered in the order of the route table, with `state` bound.
std::shared_ptr<const Router> router(AppState state);

}  // namespace quillet::api
