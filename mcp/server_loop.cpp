#include "mcp/server_loop.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/text/utf8.hpp"
#include "mcp/api.hpp"
#include "mcp/command_line.hpp"
#include "mcp/rpc.hpp"

namespace quillet::mcp {

namespace {

std::optional<std::string> environment_url() {
    const char* value = std::getenv("QUILLET_SERVER");
    if (!value || !text::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// One request at a time, in the order of the lines; each answer is flushed as soon as it is
// ready. A line that is not UTF-8 counts as a read error and ends the loop, like the end of input.
void serve(Api& api) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!text::is_valid_utf8(line)) break;
        const auto answer = answer_line(api, line);
        if (!answer) continue;
        std::cout << *answer << '\n' << std::flush;
        std::cout.clear();  // a client that stopped reading does not end the loop
    }
}

}  // namespace

int run_mcp(int argc, char** argv) {
    const auto command_line = read_command_line(
        std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0), environment_url());
    if (std::holds_alternative<ShowUsage>(command_line)) {
        std::cerr << usage_text() << std::flush;
        return 0;
    }
    if (const auto* bad = std::get_if<BadArgument>(&command_line)) {
        std::cerr << "unknown argument " << bad->argument << '\n' << std::flush;
        return 2;
    }
    // A write to a closed pipe fails as an error value instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    Api api(std::get<RunWith>(command_line).server_url);
    std::cerr << "quillet-mcp: using server " << api.base_url() << '\n' << std::flush;
    serve(api);
    return 0;
}

}  // namespace quillet::mcp
