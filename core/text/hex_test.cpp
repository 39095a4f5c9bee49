/*
 * Checks both directions of the hex conversion, including empty input and the texts that decoding
 * must refuse.
 */
#include "core/text/hex.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

TEST(Hex, EncodesLowerCaseTwoDigitsPerByte) {
    EXPECT_EQ(to_hex({}), "");
    const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xCD, 0xEF, 0xFF};
    EXPECT_EQ(to_hex(bytes), "00017f80abcdefff");
}

TEST(Hex, DecodesEitherCase) {
    const std::vector<std::uint8_t> bytes = {0x00, 0xAB, 0xCD, 0xEF, 0x19};
    EXPECT_EQ(from_hex("00abcdef19"), bytes);
    EXPECT_EQ(from_hex("00ABCDEF19"), bytes);
    EXPECT_EQ(from_hex("00aBcDeF19"), bytes);
    EXPECT_EQ(from_hex(""), std::vector<std::uint8_t>{});
}

TEST(Hex, RejectsOddLengthsAndOtherCharacters) {
    // Apart from "0" and "abc", these have an even length, so it is the characters that get them
    // refused.
    for (const char* text : {"0", "abc", "0g", "g0", " 00", "00 ", "0x00", "-1", "\xC3\xA9"}) {
        EXPECT_EQ(from_hex(text), std::nullopt) << text;
    }
    // The explicit length keeps the NUL in the text; without it, the odd length would be the
    // reason for refusal.
    EXPECT_EQ(from_hex(std::string_view("0\0", 2)), std::nullopt);
}

}  // namespace
}  // namespace quillet::text
