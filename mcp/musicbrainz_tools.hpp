#pragma once

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

// Matching an album against MusicBrainz releases, and filling its tags from one of them.
namespace quillet::mcp::tools {

// The server's match result, unchanged.
ToolResult find_album_on_musicbrainz(Api& api, const Json& arguments);
// Previews by default; writes only after a matching preview (`Api::previewed_post`).
ToolResult fill_album_from_musicbrainz(Api& api, const Json& arguments);

}  // namespace quillet::mcp::tools
