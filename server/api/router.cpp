#include "server/api/router.hpp"

#include "server/api/info_handlers.hpp"

namespace quillet::api {

namespace {

http::Reply redirect_to_admin(const AppState&, const http::Request&) {
    http::Reply reply = http::empty_reply(307);
    reply.headers.emplace_back("Location", "/admin");
    return reply;
}

}  // namespace

// One line per row of the route table, in the table's order; a row is added here once its handler
// exists. Rows that read a body larger than 2 MiB name their limit (`tag_edit_body_limit` for
// POST /api/tags/edit). The WebSocket row is `r->add_websocket("/ws", ...)` with the route of the
// WebSocket sessions (server/api/websocket_route.hpp).
std::shared_ptr<const Router> router(AppState state) {
    auto r = std::make_shared<Router>(std::move(state));
    r->add("GET", "/api/info", get_info);
    r->add("GET", "/", redirect_to_admin);
    return r;
}

}  // namespace quillet::api
