#pragma once

#include <expected>
#include <string>

#include "mcp/json_text.hpp"

namespace quillet::mcp {

// Why a tool failed, in one sentence for the assistant. It goes back as the text of a tool result
// marked as an error, never as a JSON-RPC error.
struct ToolError {
    std::string message;
};

using ToolResult = std::expected<Json, ToolError>;

}  // namespace quillet::mcp
