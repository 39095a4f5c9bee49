#pragma once

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

// The tools that change music files, through a preview (the server's dry run) before each write.
namespace quillet::mcp::tools {

ToolResult edit_tags(Api& api, const Json& arguments);
ToolResult set_cover(Api& api, const Json& arguments);
ToolResult undo_tag_edit(Api& api, const Json& arguments);

// The summary of a server `TagEditResult`: "dryRun" (copied), "results" (one row per server row:
// "changes", "message", "status", "title", "trackId") and "summary" ("C would change/changed,
// U unchanged, E errors", where a "changed" row with a message counts as an error). Never fails.
Json edit_result(const Json& answer);

}  // namespace quillet::mcp::tools
