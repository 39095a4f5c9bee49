#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

// Readers of the loosely typed arguments object of a tool call. A value of a type they cannot use
// counts as absent; the tool decides whether absence is an error. Reading a member of a value that
// is not an object finds nothing.
namespace quillet::mcp::tools {

// The member, or nullptr when `arguments` is no object or lacks it.
const Json* member(const Json& arguments, std::string_view key);

// A JSON integer within the signed 64-bit range, or a string holding one in decimal (an optional
// sign, digits, surrounding Unicode white space allowed). 42.0 and "4.2" are not integers.
std::optional<std::int64_t> n(const Json& arguments, std::string_view key);
std::optional<std::int64_t> integer_value(const Json& value);

// A JSON string of at least one character, unchanged (not trimmed).
std::optional<std::string> s(const Json& arguments, std::string_view key);

// `track_ids`: a non-empty list of at most 1000 ids, each read as `n` reads a member.
std::expected<std::vector<std::int64_t>, ToolError> ids(const Json& arguments);

// `fields`: the string elements of the list, in order (others dropped); nothing when no list.
std::optional<std::vector<std::string>> strings(const Json& arguments);
// The string elements of any list member; nothing when the member is not a list.
std::optional<std::vector<std::string>> string_list(const Json& arguments, std::string_view key);

// The argument when it is a JSON boolean, otherwise `fallback`.
bool flag(const Json& arguments, std::string_view key, bool fallback);

// "`<name>` is required"
ToolError required(std::string_view name);

}  // namespace quillet::mcp::tools
