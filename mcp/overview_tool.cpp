/*
 * Collects a summary of the library from several server endpoints into one JSON object. The info
 * and genre requests come first and end the tool when they fail; then come seven counts, whose
 * failures are recorded as null, and last the playlists, whose failure again ends the tool. The
 * helpers reduce the server's records to a few renamed members and accept input of an unexpected
 * shape.
 */
#include "mcp/overview_tool.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mcp/arguments.hpp"
#include "mcp/projections.hpp"

namespace quillet::mcp::tools {

namespace {

constexpr std::size_t max_genres = 40;

// The "total" of a one-track page of the tracks with `filter`; null when the request fails.
Json missing_count(Api& api, std::pair<std::string, std::string> filter) {
    // A page of one track is enough, as the number wanted is the answer's "total", not the length
    // of its list.
    const auto answer = api.get("/api/tracks", {{"limit", "1"}, std::move(filter)});
    return answer ? copied(*answer, "total") : Json();
}

// The largest genres first; equal counts keep the server's (name) order.
Json largest_genres(const Json& genres) {
    Json out = Json::array();
    if (!genres.is_array()) return out;
    std::vector<const Json*> order;
    // Sorting moves pointers instead of JSON objects; they point into `genres`, which must stay
    // unchanged until the loop below has copied from them.
    for (const Json& genre : genres)
        order.push_back(&genre);
    const auto tracks = [](const Json* genre) {
        const Json count = copied(*genre, "trackCount");
        // A missing or non-integer count sorts as 0, yet the entry written below still shows the
        // original value.
        return count.is_number_integer() ? integer_value(count).value_or(0) : std::int64_t{0};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Json* a, const Json* b) { return tracks(a) > tracks(b); });
    // The minimum keeps resize from growing the vector with null pointers: 55 genres become 40, 12
    // stay 12.
    order.resize(std::min(order.size(), max_genres));
    for (const Json* genre : order) {
        out.push_back(Json{{"albums", copied(*genre, "albumCount")},
                           {"name", copied(*genre, "name")},
                           {"tracks", copied(*genre, "trackCount")}});
    }
    return out;
}

Json folders(const Json& sources) {
    // Null here, unlike the [] of the playlists, tells an absent list from an empty one.
    if (!sources.is_array()) return Json();
    Json out = Json::array();
    for (const Json& source : sources) {
        out.push_back(Json{{"online", copied(source, "online")},
                           {"root", copied(source, "root")},
                           {"writable", copied(source, "writable")}});
    }
    return out;
}

Json playlist_entries(const Json& playlists) {
    Json out = Json::array();
    if (!playlists.is_array()) return out;
    for (const Json& playlist : playlists) {
        out.push_back(Json{{"id", copied(playlist, "id")},
                           {"kind", copied(playlist, "kind")},
                           {"name", copied(playlist, "name")},
                           {"tracks", copied(playlist, "trackCount")}});
    }
    return out;
}

}  // namespace

ToolResult overview(Api& api) {
    const auto info = api.get("/api/info");
    if (!info) return info;
    const auto genres = api.get("/api/genres");
    if (!genres) return genres;
    Json missing = Json::object();
    for (const char* kind : {"artwork", "year", "genre", "label", "composer", "trackNo"})
        missing[kind] = missing_count(api, {"missing", kind});
    missing["incompleteTags (title, artist or album)"] =
        missing_count(api, {"tagsIncomplete", "true"});
    Json result = {
        {"albums", copied(*info, "albumCount")},
        {"folders", folders(copied(*info, "sources"))},
        {"genres", largest_genres(*genres)},
        {"server",
         {{"mode", copied(*info, "mode")},
          {"name", copied(*info, "name")},
          {"version", copied(*info, "version")}}},
        {"tracks", copied(*info, "trackCount")},
    };
    // A failure here discards the counts already fetched, since the error replaces the whole
    // result.
    const auto playlists = api.get("/api/playlists");
    if (!playlists) return playlists;
    result["playlists"] = playlist_entries(*playlists);
    result["tip"] = "folders[].writable=false means tag and cover edits cannot be written there.";
    result["tracksMissing"] = std::move(missing);
    return result;
}

}  // namespace quillet::mcp::tools
