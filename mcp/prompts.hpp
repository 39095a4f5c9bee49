#pragma once

#include <optional>
#include <string_view>

#include "mcp/json_text.hpp"

// The two ready-made requests a user can pick in the assistant's interface.
namespace quillet::mcp::tools {

// The prompt entries of "prompts/list", in their fixed order.
Json prompts();

// The "prompts/get" result for `name` (exact match) with its one user message; nothing for an
// unknown name. A missing or unusable argument takes its default text.
std::optional<Json> prompt(std::string_view name, const Json& arguments);

}  // namespace quillet::mcp::tools
