#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The server's description and the librarian's admin routes.
namespace quillet::api {

// GET /api/info: the server's identity, its music folders of this start and the library's size.
http::Reply get_info(const AppState& state, const http::Request& request);

}  // namespace quillet::api
