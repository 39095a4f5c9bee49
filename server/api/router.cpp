/*
 * Ties each path and method of the API to its handler, together with the description from which
 * the API document is made. Small adapters bind the handlers to the shared state or to the
 * library. Some catalogue reads also go through one reply cache: one adapter fills it after the
 * handler ran, another answers from it. The same table is built either with real state, to serve
 * requests, or with an empty state, to be described only. The served document is made from the
 * finished router at its first request.
 */
#include "server/api/router.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/admin_json.hpp"
#include "model/album_json.hpp"
#include "model/credits_json.hpp"
#include "model/duplicates_json.hpp"
#include "model/enrichment_json.hpp"
#include "model/feed_json.hpp"
#include "model/list_query_reader.hpp"
#include "model/pages_json.hpp"
#include "model/playlist_json.hpp"
#include "model/query_records.hpp"
#include "model/source_json.hpp"
#include "model/tag_edit_json.hpp"
#include "model/track_json.hpp"
#include "model/zone_command_json.hpp"
#include "model/zone_command_schema.hpp"
#include "model/zone_json.hpp"
#include "server/admin/admin_page.hpp"
#include "server/api/admin_handlers.hpp"
#include "server/api/browse_handlers.hpp"
#include "server/api/db.hpp"
#include "server/api/enrichment_handlers.hpp"
#include "server/api/feed_handlers.hpp"
#include "server/api/info_handlers.hpp"
#include "server/api/playlist_handlers.hpp"
#include "server/api/reply_cache.hpp"
#include "server/api/settings_schema.hpp"
#include "server/api/tag_handlers.hpp"
#include "server/api/ws_session.hpp"
#include "server/api/zone_handlers.hpp"
#include "server/apidoc/api_document.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/http/record_schema.hpp"
#include "server/streaming/stream_handlers.hpp"

namespace quillet::api {

namespace {

using State = std::shared_ptr<const AppState>;
using http::json_record;
using http::query_record;
using namespace model;

using StateHandler = http::Reply (*)(const AppState&, const http::Request&);
using LibraryHandler = catalogue::Result<http::Reply> (*)(catalogue::Library&,
                                                          const http::Request&);

// A handler of the shared state, bound to it.
http::Handler on(State state, StateHandler handler) {
    // Each handler holds its own share of the state, so the state lives as long as any handler
    // that uses it.
    return [state = std::move(state), handler](const http::Request& request) {
        return handler(*state, request);
    };
}

// A handler of the catalogue alone, bound to the library; its catalogue error is the 500 reply.
http::Handler on_library(State state, LibraryHandler handler) {
    return [state = std::move(state), handler](const http::Request& request) {
        // The lambda captures by reference, which is enough because `db` gives back its result
        // before `request` and `handler` go out of scope.
        auto reply = db(*state->library,
                        [&](catalogue::Library& library) { return handler(library, request); });
        return reply ? std::move(*reply) : std::move(reply.error());
    };
}

// What the reply cache may hold: a few full pages of a large catalogue.
constexpr std::size_t kReplyCacheBytes = 64 * 1024 * 1024;

// A handler of the shared state whose replies depend on the catalogue alone: each 200 reply is
// kept under the settled catalogue generation read before the handler ran, when it is still that
// one after (no writer was at work, so the reply shows the catalogue as it was then).
http::Handler kept(State state, std::shared_ptr<ReplyCache> replies, StateHandler handler) {
    return [state = std::move(state), replies = std::move(replies),
            handler](const http::Request& request) {
        // Read before the handler so that a change during its run shows up as a different number:
        // with 7 before and 8 after, the reply may mix both and is sent but not kept.
        const auto generation = state->library->settled_generation();
        http::Reply reply = handler(*state, request);
        // The first test is needed because two empty generations compare equal; without it, a
        // writer at work at both reads would lead to reading an empty optional.
        if (generation && state->library->settled_generation() == generation) {
            replies->keep(request.target, *generation, reply);
        }
        return reply;
    };
}

// The kept reply of the same request while the catalogue is unchanged and no writer is at work
// (one may have committed without having moved the generation yet).
http::QuickHandler from(std::shared_ptr<ReplyCache> replies, State state) {
    return [state = std::move(state), replies = std::move(replies)](
               const http::Request& request) -> std::optional<http::Reply> {
        const auto generation = state->library->settled_generation();
        // Without a settled generation nothing is looked up, even if a reply for this target is
        // still kept.
        if (!generation) return std::nullopt;
        // The key must be the same one `kept` stores under, the request target; a lookup by
        // anything else would miss.
        return replies->find(request.target, *generation);
    };
}

// Needs neither a catalogue call through `db` nor the whole state, only the artwork store, which
// is asked for anew at each request.
http::Handler artwork_handler(State state) {
    return [state = std::move(state)](const http::Request& request) {
        return streaming::artwork(state->library->artwork_store(), request);
    };
}

// 307 is a temporary redirect, so clients do not remember it for good. The target is fixed:
// nothing of the request, such as a query, is carried over.
http::Reply redirect_to_admin(const http::Request&) {
    http::Reply reply = http::empty_reply(307);
    reply.headers.emplace_back("Location", "/admin");
    return reply;
}

// One line per row of the route table, in the table's order: what the handler reads and answers,
// then the handler. Statuses are those the handler gives: 400 of a path id, query or body it
// cannot read, 415 and 422 of a JSON body, 500 of a catalogue error or a failed task. `document`
// answers GET /api/openapi.json.
void add_routes(http::Router* r, const State& s, http::Handler document) {
    // These parameter lists are shared by the rows below. Each name must be the one between the
    // braces of the row's path. Zone ids are text, unlike the integer ids of albums, artists,
    // tracks and playlists.
    const std::vector<http::PathParam> id = {{"id", http::ParamType::integer}};
    const std::vector<http::PathParam> track_id = {{"track_id", http::ParamType::integer}};
    const std::vector<http::PathParam> text_id = {{"id", http::ParamType::text}};
    const std::vector<http::PathParam> hash = {{"hash", http::ParamType::text}};
    const std::vector<http::PathParam> kind = {
        {"kind", http::ParamType::text, json_record<SmartPlaylist>}};
    // One cache serves all the cached rows, so its bound is on their total. The rows have
    // different paths, so their replies cannot meet under one target.
    const auto replies = std::make_shared<ReplyCache>(kReplyCacheBytes);
    // The catalogue reads answered from the reply cache while the catalogue is unchanged.
    const auto cached = [&](StateHandler handler) { return kept(s, replies, handler); };
    // Captures by reference, as it is only called while this function runs. The handler that
    // `from` makes holds its own copies of both pointers and may outlive it.
    const auto quick = [&] { return from(replies, s); };
    // clang-format off
    r->add({.method = "GET", .path = "/api/info", .reply = json_record<ServerInfo>, .statuses = {200, 500}}, cached(get_info), quick());
    // Bound with `on`, so the handler runs for each request. The named members of a row must stay
    // in the order the struct declares them, or the code does not compile; those left out keep
    // their defaults.
    r->add({.method = "GET", .path = "/api/admin/status", .reply = json_record<AdminStatus>, .statuses = {200, 500}}, on(s, admin_status));
    r->add({.method = "GET", .path = "/api/admin/albums", .query = query_record<AdminAlbumsQuery>, .reply = json_record<AlbumReviewPage>, .statuses = {200, 400, 500}}, on(s, admin_albums));
    r->add({.method = "GET", .path = "/api/admin/duplicates", .reply = json_record<DuplicateReport>, .statuses = {200, 500}}, on(s, admin_duplicates));
    r->add({.method = "POST", .path = "/api/admin/id3-repair", .body = json_record<Id3RepairRequest>, .reply = json_record<TagEditResult>, .statuses = {200, 400, 415, 422, 500}}, on(s, repair_id3));
    r->add({.method = "POST", .path = "/api/tracks/{id}/id3/undo", .params = id, .reply = json_record<Track>, .statuses = {200, 400, 404, 409, 500}}, on(s, undo_id3_repair));
    // Takes no state, so it is passed as it is, without an adapter.
    r->add({.method = "GET", .path = "/", .statuses = {307}}, redirect_to_admin);
    r->add({.method = "GET", .path = "/admin", .statuses = {200}}, admin::admin_page);
    // Both spellings give the same page; "/" redirects to the one without the slash.
    r->add({.method = "GET", .path = "/admin/", .statuses = {200}}, admin::admin_page);
    r->add({.method = "GET", .path = "/admin/app.js", .statuses = {200}}, admin::admin_js);
    r->add({.method = "GET", .path = "/admin/app.css", .statuses = {200}}, admin::admin_css);
    // Moved, since this is the only row that uses it.
    r->add({.method = "GET", .path = "/api/openapi.json", .statuses = {200}}, std::move(document));
    // `cached` and `quick` belong together: the first puts replies into the cache, the second
    // takes them out. With `quick` alone a row would find nothing, and with `cached` alone it
    // would fill the cache for no reader.
    r->add({.method = "GET", .path = "/api/albums", .query = query_record<ListQuery>, .reply = json_record<AlbumPage>, .statuses = {200, 400, 500}}, cached(list_albums), quick());
    r->add({.method = "GET", .path = "/api/albums/{id}", .params = id, .reply = json_record<AlbumDetail>, .statuses = {200, 400, 404, 500}}, on(s, get_album));
    r->add({.method = "GET", .path = "/api/artists", .query = query_record<ListQuery>, .reply = json_record<ArtistPage>, .statuses = {200, 400, 500}}, cached(list_artists), quick());
    r->add({.method = "GET", .path = "/api/artists/{id}", .params = id, .reply = json_record<ArtistDetail>, .statuses = {200, 400, 404, 500}}, on(s, get_artist));
    r->add({.method = "GET", .path = "/api/tracks", .query = query_record<ListQuery>, .reply = json_record<TrackPage>, .statuses = {200, 400, 500}}, cached(list_tracks), quick());
    r->add({.method = "GET", .path = "/api/tracks/{id}", .params = id, .reply = json_record<Track>, .statuses = {200, 400, 404, 500}}, on(s, get_track));
    // The only row with its own body limit; the other rows with a body leave it at the default.
    r->add({.method = "POST", .path = "/api/tags/edit", .body = json_record<TagEditRequest>, .body_limit = tag_edit_body_limit, .reply = json_record<TagEditResult>, .statuses = {200, 400, 415, 422, 500}}, on(s, edit_tags));
    r->add({.method = "POST", .path = "/api/tracks/{id}/tags/undo", .params = id, .reply = json_record<Track>, .statuses = {200, 400, 404, 409, 500}}, on(s, undo_tag_edit));
    r->add({.method = "GET", .path = "/api/albums/{id}/match", .params = id, .reply = json_record<AlbumMatchResult>, .statuses = {200, 400, 500, 502}}, on(s, match_album));
    r->add({.method = "POST", .path = "/api/albums/{id}/enrich", .params = id, .body = json_record<AlbumEnrichRequest>, .reply = json_record<TagEditResult>, .statuses = {200, 400, 415, 422, 500, 502}}, on(s, enrich_album));
    r->add({.method = "GET", .path = "/api/albums/{id}/credits", .params = id, .reply = json_record<AlbumCredits>, .statuses = {200, 400, 404, 500}}, on(s, album_credits));
    // Shares its path with the row above and differs by method: GET and POST go to different
    // handlers but answer with the same record.
    r->add({.method = "POST", .path = "/api/albums/{id}/credits", .params = id, .reply = json_record<AlbumCredits>, .statuses = {200, 400, 404, 500}}, on(s, refresh_album_credits));
    r->add({.method = "GET", .path = "/api/artists/{id}/about", .params = id, .query = query_record<AboutQuery>, .reply = json_record<ArtistAbout>, .statuses = {200, 400, 404, 500}}, on(s, artist_about));
    r->add({.method = "GET", .path = "/api/genres", .reply = json_record<std::vector<Genre>>, .statuses = {200, 500}}, cached(list_genres), quick());
    r->add({.method = "GET", .path = "/api/search", .query = query_record<SearchQuery>, .reply = json_record<SearchResult>, .statuses = {200, 400, 500}}, cached(search), quick());
    r->add({.method = "GET", .path = "/api/focus/facets", .reply = json_record<Facets>, .statuses = {200, 500}}, cached(facets), quick());
    r->add({.method = "GET", .path = "/api/playlists", .reply = json_record<std::vector<Playlist>>, .statuses = {200, 500}}, on(s, list_playlists));
    // Answers 201 where the other playlist rows with a reply answer 200, as it creates something.
    r->add({.method = "POST", .path = "/api/playlists", .body = json_record<NewPlaylist>, .reply = json_record<PlaylistDetail>, .statuses = {201, 400, 404, 415, 422, 500}}, on(s, create_playlist));
    r->add({.method = "GET", .path = "/api/playlists/{id}", .params = id, .reply = json_record<PlaylistDetail>, .statuses = {200, 400, 404, 500}}, on(s, get_playlist));
    r->add({.method = "PUT", .path = "/api/playlists/{id}", .params = id, .body = json_record<PlaylistUpdate>, .reply = json_record<PlaylistDetail>, .statuses = {200, 400, 404, 415, 422, 500}}, on(s, update_playlist));
    // A 204 has no body, so the row names no reply record. The favourites rows below do the same.
    r->add({.method = "DELETE", .path = "/api/playlists/{id}", .params = id, .statuses = {204, 400, 404, 500}}, on(s, delete_playlist));
    r->add({.method = "POST", .path = "/api/playlists/{id}/tracks", .params = id, .body = json_record<AddTracks>, .reply = json_record<PlaylistDetail>, .statuses = {200, 400, 404, 415, 422, 500}}, on(s, add_playlist_tracks));
    r->add({.method = "PUT", .path = "/api/favorites/{track_id}", .params = track_id, .statuses = {204, 400, 500}}, on(s, set_favorite));
    r->add({.method = "DELETE", .path = "/api/favorites/{track_id}", .params = track_id, .statuses = {204, 400, 500}}, on(s, unset_favorite));
    r->add({.method = "GET", .path = "/api/smart/{kind}", .params = kind, .reply = json_record<std::vector<Track>>, .statuses = {200, 400, 500}}, on(s, smart_playlist));
    r->add({.method = "GET", .path = "/api/artwork/{hash}", .params = hash, .query = query_record<ArtworkQuery>, .statuses = {200, 400, 404}}, artwork_handler(s));
    // The streaming handlers take the library instead of the shared state, hence `on_library`. 206
    // and 416 are HTTP's answers to range requests: a part of the content, or a range that cannot
    // be met.
    r->add({.method = "GET", .path = "/api/stream/{id}", .params = id, .statuses = {200, 206, 400, 404, 410, 416, 422, 500}}, on_library(s, streaming::stream_track));
    r->add({.method = "GET", .path = "/api/stream/{id}/original", .params = id, .statuses = {200, 206, 400, 404, 410, 416, 422, 500}}, on_library(s, streaming::stream_original));
    // 202 says that the request was accepted, not that the scan is done.
    r->add({.method = "POST", .path = "/api/library/rescan", .query = query_record<RescanQuery>, .reply = json_record<RescanResult>, .statuses = {202, 400}}, on(s, rescan));
    r->add({.method = "GET", .path = "/api/settings", .reply = json_record<SettingsChanges>, .statuses = {200, 500}}, on(s, get_settings));
    // Reads and answers with the same record type that GET gives, so one schema describes all
    // three.
    r->add({.method = "PUT", .path = "/api/settings", .body = json_record<SettingsChanges>, .reply = json_record<SettingsChanges>, .statuses = {200, 400, 415, 422, 500}}, on(s, put_settings));
    r->add({.method = "GET", .path = "/api/zones", .reply = json_record<std::vector<ZoneState>>, .statuses = {200, 500}}, on(s, list_zones));
    r->add({.method = "GET", .path = "/api/zones/{id}", .params = text_id, .reply = json_record<ZoneState>, .statuses = {200, 400, 404, 500}}, on(s, get_zone));
    r->add({.method = "GET", .path = "/api/zones/{id}/queue", .params = text_id, .reply = json_record<Queue>, .statuses = {200, 400, 404, 500}}, on(s, get_queue));
    r->add({.method = "POST", .path = "/api/zones/{id}/command", .params = text_id, .body = json_record<ZoneCommand>, .reply = json_record<ZoneState>, .statuses = {200, 400, 404, 415, 422, 500}}, on(s, zone_command));
    r->add({.method = "GET", .path = "/api/feed", .query = query_record<FeedQuery>, .reply = json_record<FeedPage>, .statuses = {200, 400, 500}}, on(s, feed));
    r->add({.method = "GET", .path = "/api/recommendations", .query = query_record<LangQuery>, .reply = json_record<std::vector<RecommendationSection>>, .statuses = {200, 400, 500}}, on(s, recommendations));
    r->add({.method = "GET", .path = "/api/albums/{id}/similar", .params = id, .reply = json_record<std::vector<Album>>, .statuses = {200, 400, 500}}, on(s, similar_albums));
    // The hub is taken from the state here, while the table is built, and not at each request. 101
    // is the switch to the WebSocket protocol.
    r->add_websocket({.method = "GET", .path = "/ws", .statuses = {101, 400, 403}}, ws::route(s->hub));
    // clang-format on
}

// The API document, made from the routes as the router holds them on its first request and then
// only read: making it takes longer than all the rest of the server's start-up before its first
// answer, and most clients never ask for it.
class LazyDocument {
  public:
    // Only stores the reference, so the router may still be empty here. A shared_ptr in its place
    // would make a ring, router to handler to document to router, and none of them would ever be
    // freed.
    explicit LazyDocument(const http::Router& routes) : routes_(routes) {}

    const std::string& text() {
        // Requests that arrive together at first wait here until one of them has made the text. If
        // making it throws, the flag stays unset and the next call tries again.
        std::call_once(made_, [this] { text_ = apidoc::openapi_json(routes_.descriptions()); });
        return text_;
    }

  private:
    // The router that holds the handler holding this document, so it outlives it.
    const http::Router& routes_;
    // Guards the single write of `text_`; after that the string must not change, because `text`
    // hands out a reference that other threads may be reading.
    std::once_flag made_;
    std::string text_;
};

// The document may be null as long as the handler is never run: the pointer is followed only
// inside the lambda.
http::Handler serve_document(std::shared_ptr<LazyDocument> document) {
    return [document = std::move(document)](const http::Request&) {
        return http::json_reply(document->text());
    };
}

// The routes with no state to serve: for their descriptions alone.
http::Router described_routes() {
    http::Router r;
    // The null document and the empty state make these handlers unfit to run. The router must be
    // used for its descriptions only and never be given requests.
    add_routes(&r, std::make_shared<const AppState>(), serve_document(nullptr));
    return r;
}

}  // namespace

// The router is created before its routes because the document needs its address. It stays at that
// address inside the shared_ptr, and it is complete by the time a request can ask for the text.
// Callers get it as const, so no route is added later.
std::shared_ptr<const http::Router> router(AppState app_state) {
    const auto s = std::make_shared<const AppState>(std::move(app_state));
    auto r = std::make_shared<http::Router>();
    add_routes(r.get(), s, serve_document(std::make_shared<LazyDocument>(*r)));
    return r;
}

// Copies each description, because `descriptions` gives pointers and the router here ends with
// this function.
std::vector<http::RouteDescription> route_descriptions() {
    const http::Router routes = described_routes();
    std::vector<http::RouteDescription> out;
    for (const http::RouteDescription* description : routes.descriptions())
        out.push_back(*description);
    return out;
}

// Builds the routes and the text anew at each call, without the state or the lazily made document
// that a running server uses. Both ways go through `add_routes`, so a row added there appears in
// both.
std::string openapi_json() {
    const http::Router routes = described_routes();
    return apidoc::openapi_json(routes.descriptions());
}

}  // namespace quillet::api
