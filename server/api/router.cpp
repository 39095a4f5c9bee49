#include "server/api/router.hpp"

#include "server/api/info_handlers.hpp"
#include "server/api/route_table.hpp"
#include "server/api/tag_handlers.hpp"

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
    r->add("POST", "/api/tags/edit", edit_tags, tag_edit_body_limit);
    r->add("POST", "/api/admin/id3-repair", repair_id3);
    r->add("POST", "/api/tracks/{id}/tags/undo", undo_tag_edit);
    r->add("POST", "/api/tracks/{id}/id3/undo", undo_id3_repair);
    return r;
}

}  // namespace quillet::api
