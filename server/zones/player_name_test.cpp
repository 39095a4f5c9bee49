/*
 * Pins down where names, kinds and ids meet the 200 code point limit. A table of cases drives
 * `cut_player_name` through one parameterised test, and two plain tests cover the id and kind
 * functions. Inputs are built from `repeat` and `a199`, so that what varies is the piece that
 * lands on or after the limit.
 */
#include "server/zones/player_name.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace quillet::zones {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Macros, not constants, so that they join neighbouring literals: `E_ACUTE "z"` is one three-byte
// literal. They take two, three and four bytes.
#define E_ACUTE "\xC3\xA9"
#define EURO "\xE2\x82\xAC"
#define GRIN "\xF0\x9F\x98\x80"

// One code point short of the limit: the next piece is the last one kept.
const std::string a199 = repeat("a", 199);

struct CutCase {
    // Also the suffix of the gtest test name, so it must be unique and alphanumeric.
    const char* name;
    std::string sent;
    std::string kept;
};

// gtest prints this for a parameter, instead of a 256 KiB string.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutPlayerName : public testing::TestWithParam<CutCase> {};

TEST_P(CutPlayerName, KeepsTheFirst200CodePoints) {
    const CutCase& c = GetParam();
    EXPECT_EQ(cut_player_name(c.sent), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutPlayerName,
    testing::Values(CutCase{"Empty", "", ""}, CutCase{"AsciiUnder", a199, a199},
                    CutCase{"AsciiAt", a199 + "b", a199 + "b"},
                    CutCase{"AsciiOver", a199 + "bc", a199 + "b"},
                    CutCase{"AsciiFarOver", repeat("x", 256 * 1024), repeat("x", 200)},
                    CutCase{"TwoByteLast", a199 + E_ACUTE, a199 + E_ACUTE},
                    CutCase{"TwoByteLastThenMore", a199 + E_ACUTE "z", a199 + E_ACUTE},
                    CutCase{"FourByteLastThenMore", a199 + GRIN GRIN, a199 + GRIN},
                    CutCase{"FourByteFirstOver", a199 + "b" GRIN, a199 + "b"},
                    CutCase{"AllThreeByteAt", repeat(EURO, 200), repeat(EURO, 200)},
                    CutCase{"AllThreeByteOver", repeat(EURO, 201), repeat(EURO, 200)},
                    CutCase{"AllFourByteOver", repeat(GRIN, 300), repeat(GRIN, 200)},
                    // An ill-formed piece counts as one code point and is kept or dropped whole.
                    CutCase{"TruncatedSequenceLast",
                            a199 + "\xE2\x82"
                                   "z",
                            a199 + "\xE2\x82"},
                    CutCase{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<CutCase>& param) { return param.param.name; });

// 200 four-byte code points are 800 bytes and still fit; one more letter makes 201.
TEST(PlayerIdLimit, CountsCodePointsNotBytes) {
    EXPECT_TRUE(fits_player_id_limit(""));
    EXPECT_TRUE(fits_player_id_limit(a199 + "b"));
    EXPECT_FALSE(fits_player_id_limit(a199 + "bc"));
    EXPECT_TRUE(fits_player_id_limit(repeat(GRIN, 200)));
    EXPECT_FALSE(fits_player_id_limit(repeat(GRIN, 200) + "x"));
}

TEST(PlayerKind, IsCutAsANameIs) {
    EXPECT_EQ(cut_player_kind(repeat(EURO, 201)), repeat(EURO, 200));
    EXPECT_EQ(cut_player_kind("mac"), "mac");
}

}  // namespace
}  // namespace quillet::zones
