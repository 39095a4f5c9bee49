#include "server/api/router.hpp"

#include "server/api/info_handlers.hpp"
#include "server/api/ws_session.hpp"
#include "server/api/zone_handlers.hpp"

namespace quillet::api {

namespace {

http::Reply redirect_to_admin(const AppState&, const http::Request&) {
    http::Reply reply = http::empty_reply(307);
    reply.headers.emplace_back("Location", "/admin");
    return reply;
}

}  // namespace

std::shared_ptr<const Router> router(AppState state) {
    auto r = std::make_shared<Router>(std::move(state));
    r->add("GET", "/api/info", get_info);
    r->add("GET", "/", redirect_to_admin);
    r->add("GET", "/api/zones", list_zones);
    r->add("GET", "/api/zones/{id}", get_zone);
    r->add("GET", "/api/zones/{id}/queue", get_queue);
    r->add("POST", "/api/zones/{id}/command", zone_command);
    r->add_websocket("/ws", ws::route(r->state().hub));
    return r;
}

}  // namespace quillet::api
