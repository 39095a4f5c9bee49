#include "server/api/router.hpp"

#include "server/api/admin/admin_page.hpp"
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
    r->add("GET", "/admin", admin::admin_page);
    r->add("GET", "/admin/", admin::admin_page);
    r->add("GET", "/admin/app.js", admin::admin_js);
    r->add("GET", "/admin/app.css", admin::admin_css);
    return r;
}

}  // namespace quillet::api
