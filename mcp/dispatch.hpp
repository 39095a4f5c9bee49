#pragma once

#include <optional>
#include <string_view>

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

namespace quillet::mcp::tools {

// Runs the tool named `name` (exactly; case matters) with the call's arguments: its JSON result
// or its ToolError; nothing when no tool has that name. Arguments that are no object fail every
// call, before the name is looked at.
std::optional<ToolResult> call(Api& api, std::string_view name, const Json& arguments);

}  // namespace quillet::mcp::tools
