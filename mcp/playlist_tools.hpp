#pragma once

#include <cstdint>
#include <expected>

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

// The playlist tools. The user's Favorites may be read but is never changed through them.
namespace quillet::mcp::tools {

// The server's playlists as it wrote them; [] when its answer is no list.
ToolResult playlists(Api& api);
// The `playlist_id` argument when a playlist with that id exists and is not Favorites.
std::expected<std::int64_t, ToolError> writable_playlist(Api& api, const Json& arguments);

ToolResult list_playlists(Api& api, const Json& arguments);
ToolResult get_playlist(Api& api, const Json& arguments);
ToolResult create_playlist(Api& api, const Json& arguments);
ToolResult add_to_playlist(Api& api, const Json& arguments);
ToolResult set_playlist_tracks(Api& api, const Json& arguments);

}  // namespace quillet::mcp::tools
