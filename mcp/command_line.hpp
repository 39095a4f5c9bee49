#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

namespace quillet::mcp {

inline constexpr const char* default_server_url = "http://127.0.0.1:8840";

struct RunWith {
    std::string server_url;
};
struct ShowUsage {};
struct BadArgument {
    std::string argument;
};
using CommandLine = std::variant<RunWith, ShowUsage, BadArgument>;

// `quillet-mcp [--server URL]`, read left to right: "--server" takes the next argument (a later
// one wins), "-h"/"--help" asks for the usage, anything else (also "--server=URL" and a
// "--server" without a value) is a bad argument. `environment_url` is QUILLET_SERVER when it is
// set and valid UTF-8; without it the default URL applies.
CommandLine read_command_line(std::span<const char* const> arguments,
                              std::optional<std::string> environment_url);

// The two lines of usage text, each ending in a line feed.
std::string usage_text();

}  // namespace quillet::mcp
