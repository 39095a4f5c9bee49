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

std::shared_ptr<const Router> router(AppState state) {
    auto r = std::make_shared<Router>(std::move(state));
    r->add("GET", "/api/info", get_info);
    r->add("GET", "/", redirect_to_admin);
    return r;
}

}  // namespace quillet::api
