/*
 * Implements the playlist tools as requests to the server's playlist endpoints. Both tools that
 * change an existing playlist go through change_tracks, which first has writable_playlist fetch
 * the current list and refuse unknown ids and Favorites. Argument errors and failed requests are
 * returned at once, so later steps can rely on a usable id and answer.
 */
#include "mcp/playlist_tools.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "mcp/arguments.hpp"
#include "mcp/projections.hpp"

namespace quillet::mcp::tools {

namespace {

std::string playlist_path(std::int64_t id) {
    return fmt::format("/api/playlists/{}", id);
}

// {"playlist": its name, "tracks": its track count}, both copied from the answer.
Json changed_playlist(const Json& answer) {
    const Json playlist = copied(answer, "playlist");
    return Json{{"playlist", copied(playlist, "name")}, {"tracks", copied(playlist, "trackCount")}};
}

// Checks the playlist first, then the track ids, then sends them.
ToolResult change_tracks(Api& api, const Json& arguments, std::string_view method,
                         std::string_view suffix) {
    const auto id = writable_playlist(api, arguments);
    if (!id) return std::unexpected(id.error());
    const auto track_ids = ids(arguments);
    if (!track_ids) return std::unexpected(track_ids.error());
    // For playlist 7, adding sends POST /api/playlists/7/tracks and replacing sends PUT
    // /api/playlists/7; the body has the same form in both cases.
    const auto answer =
        api.send(method, playlist_path(*id) + std::string(suffix), Json{{"trackIds", *track_ids}});
    if (!answer) return answer;
    return changed_playlist(*answer);
}

}  // namespace

ToolResult playlists(Api& api) {
    auto answer = api.get("/api/playlists");
    if (!answer) return answer;
    // An answer of another shape becomes an empty list, so writable_playlist then finds no match
    // and reports that the playlist does not exist.
    return answer->is_array() ? std::move(*answer) : Json::array();
}

std::expected<std::int64_t, ToolError> writable_playlist(Api& api, const Json& arguments) {
    const auto id = n(arguments, "playlist_id");
    if (!id) return std::unexpected(required("playlist_id"));
    const auto all = playlists(api);
    if (!all) return std::unexpected(all.error());
    for (const Json& playlist : *all) {
        const Json playlist_id = copied(playlist, "id");
        // An id that is not a JSON integer, such as "7" or 7.0, does not match; the type is tested
        // before the value is read.
        if (!playlist_id.is_number_integer() || integer_value(playlist_id) != *id) continue;
        // Favorites is recognised by its kind, so its name plays no part.
        if (copied(playlist, "kind") == "favorites") {
            return std::unexpected(
                ToolError{"Favorites is the user's own list; it is not changed through this "
                          "server. Create a new playlist instead."});
        }
        return *id;
    }
    return std::unexpected(ToolError{fmt::format("playlist {} does not exist", *id)});
}

ToolResult list_playlists(Api& api, const Json&) {
    return playlists(api);
}

ToolResult get_playlist(Api& api, const Json& arguments) {
    const auto id = n(arguments, "playlist_id");
    if (!id) return std::unexpected(required("playlist_id"));
    const auto answer = api.get(playlist_path(*id));
    if (!answer) return answer;
    return Json{{"playlist", copied(*answer, "playlist")},
                {"tracks", map_list(copied(*answer, "tracks"), track)}};
}

ToolResult create_playlist(Api& api, const Json& arguments) {
    const auto name = s(arguments, "name");
    if (!name) return std::unexpected(required("name"));
    // Checked before the request, so a bad id list leaves no empty playlist behind.
    const auto track_ids = ids(arguments);
    if (!track_ids) return std::unexpected(track_ids.error());
    const auto answer =
        api.send("POST", "/api/playlists", Json{{"name", *name}, {"trackIds", *track_ids}});
    if (!answer) return answer;
    const Json tracks = copied(*answer, "tracks");
    // Five ids sent and three tracks returned give skipped = 2. Both counts are made signed first,
    // because an unsigned 3 - 5 would wrap to a huge number that std::max could not bring back to
    // 0.
    const auto count = static_cast<std::int64_t>(tracks.is_array() ? tracks.size() : 0);
    const auto sent = static_cast<std::int64_t>(track_ids->size());
    const Json playlist = copied(*answer, "playlist");
    return Json{{"name", copied(playlist, "name")},
                {"note", "skipped = ids that are not tracks in the library"},
                {"playlistId", copied(playlist, "id")},
                {"skipped", std::max<std::int64_t>(sent - count, 0)},
                {"tracks", count}};
}

ToolResult add_to_playlist(Api& api, const Json& arguments) {
    return change_tracks(api, arguments, "POST", "/tracks");
}

ToolResult set_playlist_tracks(Api& api, const Json& arguments) {
    return change_tracks(api, arguments, "PUT", "");
}

}  // namespace quillet::mcp::tools
