/*
 * Checks how tool_result renders and shortens a value, and how read_command_line turns arguments
 * plus the environment's URL into an outcome. Most expectations compare whole texts, so wording,
 * member order and the exact cut point are fixed here.
 */
#include "mcp/rpc.hpp"

#include <string>

#include <gtest/gtest.h>

#include "mcp/command_line.hpp"

namespace quillet::mcp {
namespace {

// The ellipsis is spelled as its three UTF-8 bytes and must match what tool_result appends byte
// for byte.
const std::string note = "\n\xE2\x80\xA6(truncated; ask for fewer items or use offset/limit)";

TEST(ToolResult, TextOfTheValueCutAfter120000Characters) {
    EXPECT_EQ(compact(tool_result("plain \"text\"", true)),
              R"({"content":[{"text":"plain \"text\"","type":"text"}],"isError":true})");
    EXPECT_EQ(tool_result(Json{{"b", 1}, {"a", "\xC3\xA9"}}, false)["content"][0]["text"],
              "{\"a\":\"\xC3\xA9\",\"b\":1}");

    // Characters, not bytes: "é" is two bytes.
    const std::string whole(120000, 'x');
    EXPECT_EQ(tool_result(whole, false)["content"][0]["text"], whole);
    std::string accents;
    for (int i = 0; i < 120001; ++i)
        accents += "\xC3\xA9";
    std::string cut;
    for (int i = 0; i < 120000; ++i)
        cut += "\xC3\xA9";
    // 120001 accents take 240002 bytes; the cut keeps 240000 of them and the note follows. The
    // next check passes exactly 120000 characters, which stay whole.
    EXPECT_EQ(tool_result(accents, false)["content"][0]["text"], cut + note);
    EXPECT_EQ(tool_result(accents.substr(0, 240000), false)["content"][0]["text"], cut);
}

TEST(CommandLine, ReadsArgumentsLeftToRight) {
    using Args = std::vector<const char*>;
    // std::get throws when another alternative is held, so these helpers also check the kind of
    // outcome.
    const auto url = [](const CommandLine& c) { return std::get<RunWith>(c).server_url; };
    const auto bad = [](const CommandLine& c) { return std::get<BadArgument>(c).argument; };
    EXPECT_EQ(url(read_command_line(Args{}, std::nullopt)), "http://127.0.0.1:8840");
    // An environment value that is set but empty is kept and does not fall back to the default.
    EXPECT_EQ(url(read_command_line(Args{}, "")), "");
    EXPECT_EQ(url(read_command_line(Args{"--server", "http://a"}, "http://env")), "http://a");
    EXPECT_EQ(url(read_command_line(Args{"--server", "http://a", "--server", "http://b"}, {})),
              "http://b");
    EXPECT_EQ(bad(read_command_line(Args{"--server"}, {})), "--server");
    EXPECT_EQ(bad(read_command_line(Args{"--server=http://a"}, {})), "--server=http://a");
    // Reading stops at the first argument that settles the outcome: here -x wins over -h, and
    // below --help wins over -x.
    EXPECT_EQ(bad(read_command_line(Args{"-x", "-h"}, {})), "-x");
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(read_command_line(Args{"--help", "-x"}, {})));
    EXPECT_TRUE(
        std::holds_alternative<ShowUsage>(read_command_line(Args{"--server", "u", "-h"}, {})));
    EXPECT_EQ(usage_text(),
              "usage: quillet-mcp [--server URL]   (default http://127.0.0.1:8840, or "
              "QUILLET_SERVER)\nMCP server over stdio for Quillet.\n");
}

}  // namespace
}  // namespace quillet::mcp
