// libFuzzer target: one line from the MCP client, answered whatever it holds. The API has no
// server behind it (an empty address fails every request at once), so tool calls end in their
// error replies without touching the network.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mcp/rpc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::mcp;
    static Api api("");
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto answer = answer_line(api, line)) {
        // Every answer is one line of JSON.
        if (answer->find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
