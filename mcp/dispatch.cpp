#include "mcp/dispatch.hpp"

#include <array>
#include <utility>

#include "mcp/browse_tools.hpp"
#include "mcp/musicbrainz_tools.hpp"
#include "mcp/overview_tool.hpp"
#include "mcp/playlist_tools.hpp"
#include "mcp/tag_tools.hpp"

namespace quillet::mcp::tools {

namespace {

using Tool = ToolResult (*)(Api&, const Json&);

ToolResult library_overview(Api& api, const Json&) {
    return overview(api);
}

constexpr std::array<std::pair<std::string_view, Tool>, 18> tool_table = {{
    {"library_overview", library_overview},
    {"search", search},
    {"list_albums", list_albums},
    {"list_tracks", list_tracks},
    {"list_artists", list_artists},
    {"get_album", get_album},
    {"similar_albums", similar_albums},
    {"get_recommendations", get_recommendations},
    {"edit_tags", edit_tags},
    {"set_cover", set_cover},
    {"find_album_on_musicbrainz", find_album_on_musicbrainz},
    {"fill_album_from_musicbrainz", fill_album_from_musicbrainz},
    {"undo_tag_edit", undo_tag_edit},
    {"list_playlists", list_playlists},
    {"get_playlist", get_playlist},
    {"create_playlist", create_playlist},
    {"add_to_playlist", add_to_playlist},
    {"set_playlist_tracks", set_playlist_tracks},
}};

}  // namespace

std::optional<ToolResult> call(Api& api, std::string_view name, const Json& arguments) {
    if (!arguments.is_object()) return std::unexpected(ToolError{"arguments must be an object"});
    for (const auto& [tool_name, tool] : tool_table)
        if (tool_name == name) return tool(api, arguments);
    return std::nullopt;
}

}  // namespace quillet::mcp::tools
