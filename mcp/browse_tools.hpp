#pragma once

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

// The tools that read the library: one GET each, the answer reduced to compact records.
namespace quillet::mcp::tools {

ToolResult search(Api& api, const Json& arguments);
ToolResult list_albums(Api& api, const Json& arguments);
ToolResult list_tracks(Api& api, const Json& arguments);
ToolResult list_artists(Api& api, const Json& arguments);
ToolResult get_album(Api& api, const Json& arguments);
ToolResult similar_albums(Api& api, const Json& arguments);
ToolResult get_recommendations(Api& api, const Json& arguments);

}  // namespace quillet::mcp::tools
