#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The free-form JSON of the tool server. Objects are std::map based, so every object it writes has
// its members in ascending byte order of their names, whatever order they were added in.
namespace quillet::mcp {

using Json = nlohmann::json;

// Exactly one JSON value, with white space around it allowed; nothing for anything else, and for
// values nested deeper than 128 arrays and objects (writing those back would recurse without end).
std::optional<Json> parse_json(std::string_view text);

// Compact JSON text: no white space, non-ASCII characters as UTF-8, integers as integers.
std::string compact(const Json& value);

}  // namespace quillet::mcp
