#include "server/api/playlist_handlers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/text/unicode.hpp"
#include "model/playlist_json.hpp"
#include "server/api/catalogue_reply.hpp"
#include "server/http/extract.hpp"

namespace quillet::api {

namespace {

using catalogue::Library;
using catalogue::Result;
using DetailResult = Result<std::optional<model::PlaylistDetail>>;

constexpr std::string_view kPlaylist = "playlist";

// A change of one playlist through its id and a body; `change(library, id, body)` answers whether
// the playlist exists. The reply is the playlist as read after the commit.
template <class Body, class Change>
http::Reply change_reply(const AppState& state, const http::Request& request, Change change) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    auto body = http::json_body<Body>(request);
    if (!body) return std::move(body.error());
    return found_reply(state, kPlaylist, [&](Library& library) -> DetailResult {
        auto changed = change(library, *id, *body);
        if (!changed) return std::unexpected(std::move(changed.error()));
        if (!*changed) return std::optional<model::PlaylistDetail>();
        return library.playlist(*id);
    });
}

http::Reply favorite_reply(const AppState& state, const http::Request& request, bool on) {
    auto track_id = http::path_id(request);
    if (!track_id) return std::move(track_id.error());
    auto done =
        db(*state.library, [&](Library& library) { return library.set_favorite(*track_id, on); });
    if (!done) return std::move(done.error());
    return http::empty_reply(204);
}

}  // namespace

http::Reply list_playlists(const AppState& state, const http::Request&) {
    return catalogue_reply(state, [](Library& library) { return library.playlists(); });
}

http::Reply get_playlist(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    return found_reply(state, kPlaylist, [&](Library& library) { return library.playlist(*id); });
}

// The name is stored trimmed of White_Space; a name with nothing else is refused before any
// catalogue work.
http::Reply create_playlist(const AppState& state, const http::Request& request) {
    auto body = http::json_body<model::NewPlaylist>(request);
    if (!body) return std::move(body.error());
    const std::string name(text::trim(body->name));
    if (name.empty()) return http::error_reply(400, "name is empty");
    return found_reply(
        state, kPlaylist,
        [&](Library& library) -> DetailResult {
            auto id = library.create_playlist(name, body->trackIds);
            if (!id) return std::unexpected(std::move(id.error()));
            return library.playlist(*id);
        },
        201);
}

// The name goes on as sent (an empty one included); the catalogue renames manual playlists only.
http::Reply update_playlist(const AppState& state, const http::Request& request) {
    return change_reply<model::PlaylistUpdate>(
        state, request, [](Library& library, std::int64_t id, const model::PlaylistUpdate& body) {
            return library.update_playlist(id, body.name, body.trackIds);
        });
}

// Only a manual playlist goes; an unknown id and the favourites playlist are both "not found".
http::Reply delete_playlist(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    auto deleted =
        db(*state.library, [&](Library& library) { return library.delete_playlist(*id); });
    if (!deleted) return std::move(deleted.error());
    if (!*deleted) return http::error_reply(404, "manual playlist not found");
    return http::empty_reply(204);
}

http::Reply add_playlist_tracks(const AppState& state, const http::Request& request) {
    return change_reply<model::AddTracks>(
        state, request, [](Library& library, std::int64_t id, const model::AddTracks& body) {
            return library.add_to_playlist(id, body.trackIds, body.position);
        });
}

http::Reply set_favorite(const AppState& state, const http::Request& request) {
    return favorite_reply(state, request, true);
}

http::Reply unset_favorite(const AppState& state, const http::Request& request) {
    return favorite_reply(state, request, false);
}

}  // namespace quillet::api
