#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"

// JSON-RPC 2.0 as the MCP client speaks it: one message per line, one answer per request.
namespace quillet::mcp {

// {"id", "jsonrpc": "2.0", "result"}
Json result(Json id, Json value);
// {"error": {"code", "message"}, "id", "jsonrpc": "2.0"}
Json error(Json id, std::int64_t code, std::string message);
// {"content": [{"text", "type": "text"}], "isError"}: a string value as its text, anything else
// as its compact JSON; cut after 120000 characters with a note asking for fewer items.
Json tool_result(const Json& value, bool is_error);

// Handles one line of input (without its line feed): the answer's text to write, or nothing for
// a blank line and for a message without "id" (a notification, whatever its method).
std::optional<std::string> answer_line(Api& api, std::string_view line);

}  // namespace quillet::mcp
