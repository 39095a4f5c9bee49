#include "server/api/router.hpp"

#include "server/admin/admin_page.hpp"
#include "server/api/admin_handlers.hpp"
#include "server/api/browse_handlers.hpp"
#include "server/api/info_handlers.hpp"
#include "server/api/playlist_handlers.hpp"
#include "server/api/route_table.hpp"
#include "server/api/tag_handlers.hpp"
#include "server/api/ws_session.hpp"
#include "server/api/zone_handlers.hpp"
#include "server/streaming/stream_handlers.hpp"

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
    r->add("GET", "/api/admin/status", admin_status);
    r->add("GET", "/api/admin/albums", admin_albums);
    r->add("GET", "/api/admin/duplicates", admin_duplicates);
    r->add("POST", "/api/admin/id3-repair", repair_id3);
    r->add("POST", "/api/tracks/{id}/id3/undo", undo_id3_repair);
    r->add("GET", "/", redirect_to_admin);
    r->add("GET", "/admin", admin::admin_page);
    r->add("GET", "/admin/", admin::admin_page);
    r->add("GET", "/admin/app.js", admin::admin_js);
    r->add("GET", "/admin/app.css", admin::admin_css);
    r->add("GET", "/api/albums", list_albums);
    r->add("GET", "/api/albums/{id}", get_album);
    r->add("GET", "/api/artists", list_artists);
    r->add("GET", "/api/artists/{id}", get_artist);
    r->add("GET", "/api/tracks", list_tracks);
    r->add("GET", "/api/tracks/{id}", get_track);
    r->add("POST", "/api/tags/edit", edit_tags, tag_edit_body_limit);
    r->add("POST", "/api/tracks/{id}/tags/undo", undo_tag_edit);
    r->add("GET", "/api/genres", list_genres);
    r->add("GET", "/api/search", search);
    r->add("GET", "/api/focus/facets", facets);
    r->add("GET", "/api/playlists", list_playlists);
    r->add("POST", "/api/playlists", create_playlist);
    r->add("GET", "/api/playlists/{id}", get_playlist);
    r->add("PUT", "/api/playlists/{id}", update_playlist);
    r->add("DELETE", "/api/playlists/{id}", delete_playlist);
    r->add("POST", "/api/playlists/{id}/tracks", add_playlist_tracks);
    r->add("PUT", "/api/favorites/{track_id}", set_favorite);
    r->add("DELETE", "/api/favorites/{track_id}", unset_favorite);
    r->add("GET", "/api/smart/{kind}", smart_playlist);
    r->add("GET", "/api/artwork/{hash}", artwork);
    r->add("GET", "/api/stream/{id}", stream_track);
    r->add("GET", "/api/stream/{id}/original", stream_original);
    r->add("POST", "/api/library/rescan", rescan);
    r->add("GET", "/api/settings", get_settings);
    r->add("PUT", "/api/settings", put_settings);
    r->add("GET", "/api/zones", list_zones);
    r->add("GET", "/api/zones/{id}", get_zone);
    r->add("GET", "/api/zones/{id}/queue", get_queue);
    r->add("POST", "/api/zones/{id}/command", zone_command);
    r->add_websocket("/ws", ws::route(r->state().hub));
    return r;
}

}  // namespace quillet::api
