#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "core/json/read_error.hpp"
#include "core/json/value.hpp"
#include "model/zone_command.hpp"

// Reading a zone command in two steps: the name from "command" (or the first element of the
// array form), then the rest for the named command. The rest is buffered while the name is
// looked for, so the second step runs only after the whole JSON value was read, and its
// failures carry neither path nor position.
namespace quillet::model {

// The body of POST /api/zones/{id}/command: an object tagged by "command", or the array form
// ["seek", 1500]. Failures of the first step carry path, line and column; so do failures of
// the JSON text itself, found before or after the second step as the text is read.
std::expected<ZoneCommand, json::ReadError> read_zone_command(std::string_view body);

// The keys of a `zone.command` message other than "type" and "zoneId", in message order. The
// name may also be given as the command's number, 0 to 16. Failures carry no path or position.
std::expected<ZoneCommand, json::ReadError> read_zone_command(
    std::span<const json::Value::Member> members);

// What the reader of one command is handed after the name. JSON text only ever gives an object
// or an array; callers holding other buffered content say which kind it is, and it is refused.
struct CommandRest {
    enum class Kind { json, optional_value, byte_buffer, wrapped_value };
    Kind kind = Kind::json;
    json::Value value;
};

// The second step for the command with this number (< 17).
std::expected<ZoneCommand, json::ReadError> read_zone_command_rest(std::size_t number,
                                                                   const CommandRest& rest);

}  // namespace quillet::model
