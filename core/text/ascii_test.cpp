#include "core/text/ascii.hpp"

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

TEST(Ascii, OnlyAsciiLettersHaveACase) {
    EXPECT_TRUE(equal_ignoring_ascii_case("Content-Length", "content-LENGTH"));
    EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
    EXPECT_FALSE(equal_ignoring_ascii_case("Host", "Hos"));
    EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B differ by 0x20 too
    EXPECT_FALSE(equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é
    EXPECT_EQ(to_lower_ascii("WebSocket, Upgrade \xC3\x89"), "websocket, upgrade \xC3\x89");
}

}  // namespace
}  // namespace quillet::text
