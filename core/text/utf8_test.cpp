/*
 * Pins down the lossy decoder, the validity check and the encoder with explicit byte strings. Each
 * decoding row also ties the first two together, so a change to either that lets them disagree
 * fails here.
 */
#include "core/text/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

// A macro rather than a constant, so that it joins neighbouring literals at compile time, as in
// "a" FFFD "z".
#define FFFD "\xEF\xBF\xBD"

struct LossyCase {
    const char* name;
    // Held as std::string because the row with an embedded NUL needs an explicit length; a plain C
    // string would end at the NUL.
    std::string bytes;
    std::string expected;
};

void PrintTo(const LossyCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeUtf8Lossy : public testing::TestWithParam<LossyCase> {};

// The number of replacements depends on how far a sequence could still have been valid. F0 9F is a
// proper start of a four-byte character, so before C3 A9 it gives one U+FFFD and the é survives;
// C0 can never start a character, so C0 80 gives two.
TEST_P(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    const LossyCase& c = GetParam();
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected);
    // Any replacement changes the bytes, so input is valid exactly when decoding returns it
    // unchanged. That includes a U+FFFD already present in the input.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected);
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
}

// Expected values follow the Unicode "maximal subpart" practice, which WHATWG and Rust's
// String::from_utf8_lossy also use.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Lossy,
    testing::Values(LossyCase{"Empty", "", ""}, LossyCase{"Ascii", "abc", "abc"},
                    LossyCase{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                    LossyCase{"ValidMultiByte", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80",
                              "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80"},
                    LossyCase{"LoneContinuation", "a\x80z", "a" FFFD "z"},
                    LossyCase{"TwoContinuations", "\x80\xBF", FFFD FFFD},
                    LossyCase{"OverlongTwoBytes", "\xC0\x80", FFFD FFFD},
                    LossyCase{"OverlongC1", "\xC1\xBF", FFFD FFFD},
                    LossyCase{"OverlongThreeBytes", "\xE0\x80\xAF", FFFD FFFD FFFD},
                    LossyCase{"OverlongFourBytes", "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
                    LossyCase{"Surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
                    LossyCase{"SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80",
                              FFFD FFFD FFFD FFFD FFFD FFFD},
                    LossyCase{"AboveMaximum", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                    LossyCase{"LeadF5", "\xF5\x80", FFFD FFFD}, LossyCase{"LeadFF", "\xFF", FFFD},
                    LossyCase{"TruncatedThreeBytesAtEnd", "x\xE2\x82", "x" FFFD},
                    LossyCase{"TruncatedFourBytesAtEnd", "\xF0\x9F\x98", FFFD},
                    LossyCase{"TruncatedBeforeAscii",
                              "\xE2\x82"
                              "A",
                              FFFD "A"},
                    LossyCase{"TruncatedBeforeLead", "\xF0\x9F\xC3\xA9", FFFD "\xC3\xA9"},
                    LossyCase{"TwoTruncatedInARow", "\xE2\x82\xE2\x82", FFFD FFFD},
                    LossyCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                    LossyCase{"OwnReplacementCharacterKept", FFFD, FFFD}),
    [](const testing::TestParamInfo<LossyCase>& param) { return param.param.name; });

TEST(AppendUtf8, EncodesEachLength) {
    std::string out;
    // The calls go through lengths of one, two, three and four bytes, then the largest code point,
    // all appended to the same string.
    append_utf8(out, U'A');
    append_utf8(out, U'\u00E9');
    append_utf8(out, U'\u6771');
    append_utf8(out, U'\U0001F600');
    append_utf8(out, 0x10FFFF);
    EXPECT_EQ(out, "A\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

TEST(AppendUtf8, ReplacesSurrogatesAndValuesAboveTheRange) {
    std::string out;
    // Both ends of the surrogate range, the first value past U+10FFFF, and the largest 32-bit
    // value, which would look like -1 if treated as signed.
    append_utf8(out, 0xD800);
    append_utf8(out, 0xDFFF);
    append_utf8(out, 0x110000);
    append_utf8(out, 0xFFFFFFFF);
    EXPECT_EQ(out, FFFD FFFD FFFD FFFD);
}

}  // namespace
}  // namespace quillet::text
