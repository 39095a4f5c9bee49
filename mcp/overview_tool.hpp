#pragma once

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

namespace quillet::mcp::tools {

// library_overview: the server, its counts and folders, the 40 largest genres, the playlists and
// how many tracks lack each kind of data, from ten requests made one after another. A failed
// count is null; a failed info, genre or playlist request fails the tool.
ToolResult overview(Api& api);

}  // namespace quillet::mcp::tools
