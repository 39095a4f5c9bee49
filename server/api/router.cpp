#include "server/api/router.hpp"

#include "server/api/admin/admin_page.hpp"
#include "server/api/admin_handlers.hpp"
#include "server/api/browse_handlers.hpp"
#include "server/api/info_handlers.hpp"
#include "server/api/playlist_handlers.hpp"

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
    r->add("GET", "/api/admin/status", admin_status);
    r->add("GET", "/api/admin/albums", admin_albums);
    r->add("GET", "/api/admin/duplicates", admin_duplicates);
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
    r->add("POST", "/api/library/rescan", rescan);
    r->add("GET", "/api/settings", get_settings);
    r->add("PUT", "/api/settings", put_settings);
    return r;
}

}  // namespace quillet::api
