#include "mcp/command_line.hpp"

#include <string_view>

#include <fmt/format.h>

namespace quillet::mcp {

CommandLine read_command_line(std::span<const char* const> arguments,
                              std::optional<std::string> environment_url) {
    RunWith run{environment_url.value_or(default_server_url)};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--server" && i + 1 < arguments.size()) {
            run.server_url = arguments[++i];
        } else if (argument == "-h" || argument == "--help") {
            return ShowUsage{};
        } else {
            return BadArgument{std::string(argument)};
        }
    }
    return run;
}

std::string usage_text() {
    return fmt::format(
        "usage: quillet-mcp [--server URL]   (default {}, or QUILLET_SERVER)\n"
        "MCP server over stdio for Quillet.\n",
        default_server_url);
}

}  // namespace quillet::mcp
