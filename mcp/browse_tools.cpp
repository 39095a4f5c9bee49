#include "mcp/browse_tools.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "mcp/arguments.hpp"
#include "mcp/list_query.hpp"
#include "mcp/projections.hpp"

namespace quillet::mcp::tools {

namespace {

// Artist summaries when the answer holds a list, null otherwise.
Json artists_or_null(const Json& list) {
    return list.is_array() ? map_list(list, artist_summary) : Json();
}

std::expected<std::int64_t, ToolError> album_id(const Json& arguments) {
    if (const auto id = n(arguments, "album_id")) return *id;
    return std::unexpected(required("album_id"));
}

}  // namespace

ToolResult search(Api& api, const Json& arguments) {
    const auto query = s(arguments, "query");
    if (!query) return std::unexpected(required("query"));
    const std::int64_t limit = std::clamp<std::int64_t>(n(arguments, "limit").value_or(20), 1, 100);
    const auto answer = api.get("/api/search", {{"q", *query}, {"limit", std::to_string(limit)}});
    if (!answer) return answer;
    return Json{
        {"albums", map_list(copied(*answer, "albums"), album)},
        {"artists", artists_or_null(copied(*answer, "artists"))},
        {"tracks", map_list(copied(*answer, "tracks"), track)},
    };
}

ToolResult list_albums(Api& api, const Json& arguments) {
    const auto answer = api.get("/api/albums", list_query(arguments));
    if (!answer) return answer;
    return Json{{"albums", map_list(copied(*answer, "items"), album)},
                {"total", copied(*answer, "total")}};
}

ToolResult list_tracks(Api& api, const Json& arguments) {
    const auto answer = api.get("/api/tracks", list_query(arguments));
    if (!answer) return answer;
    return Json{{"total", copied(*answer, "total")},
                {"tracks", map_list(copied(*answer, "items"), track)}};
}

ToolResult list_artists(Api& api, const Json& arguments) {
    const std::int64_t limit =
        std::clamp<std::int64_t>(n(arguments, "limit").value_or(100), 1, 500);
    const std::int64_t offset = std::max<std::int64_t>(n(arguments, "offset").value_or(0), 0);
    const auto answer = api.get("/api/artists", {{"limit", std::to_string(limit)},
                                                 {"offset", std::to_string(offset)},
                                                 {"sort", s(arguments, "sort").value_or("name")}});
    if (!answer) return answer;
    return Json{{"artists", artists_or_null(copied(*answer, "items"))},
                {"total", copied(*answer, "total")}};
}

ToolResult get_album(Api& api, const Json& arguments) {
    const auto id = album_id(arguments);
    if (!id) return std::unexpected(id.error());
    const auto answer = api.get("/api/albums/" + std::to_string(*id));
    if (!answer) return answer;
    return Json{{"album", album(copied(*answer, "album"))},
                {"tracks", map_list(copied(*answer, "tracks"), track)}};
}

ToolResult similar_albums(Api& api, const Json& arguments) {
    const auto id = album_id(arguments);
    if (!id) return std::unexpected(id.error());
    const auto answer = api.get("/api/albums/" + std::to_string(*id) + "/similar");
    if (!answer) return answer;
    return Json{{"albums", map_list(*answer, album)}};
}

ToolResult get_recommendations(Api& api, const Json&) {
    const auto answer = api.get("/api/recommendations");
    if (!answer) return answer;
    return map_list(*answer, section_summary);
}

}  // namespace quillet::mcp::tools
