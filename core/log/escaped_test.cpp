/*
 * Runs escaped() over a table of named cases, each pairing a raw value with the exact text
 * expected for it. The cases cover plain text, control characters, broken UTF-8 and the lengths
 * around the limit.
 */
#include "core/log/escaped.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace quillet::log {
namespace {

struct EscapeCase {
    // Becomes part of the test's name, so it must be unique and made of characters that GoogleTest
    // accepts there.
    const char* name;
    std::string value;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the whole
// struct, one of which holds 20 MiB.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Escaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaped, ShowsOneHarmlessLine) {
    EXPECT_EQ(escaped(GetParam().value), GetParam().shown);
}

// One byte short of the limit: one more ASCII character still fits, while a two-byte "é" does not.
const std::string a1023(1023, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, Escaped,
    testing::Values(
        EscapeCase{"Plain", "Kitchen speaker", "Kitchen speaker"}, EscapeCase{"Empty", "", ""},
        EscapeCase{"NonAscii", "Küche 音楽 \xF0\x9F\x98\x80", "Küche 音楽 \xF0\x9F\x98\x80"},
        EscapeCase{"ForgedLine", "x\n2026-01-01T00:00:00.000 info http: ok\r\n",
                   "x\\n2026-01-01T00:00:00.000 info http: ok\\r\\n"},
        EscapeCase{"Tab", "a\tb", "a\\tb"},
        EscapeCase{"TerminalEscapes", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        EscapeCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        // U+009B is the one-character CSI of 8-bit terminals.
        EscapeCase{"C1Controls",
                   "\xC2\x9B"
                   "31m\xC2\x85",
                   "\\u009b31m\\u0085"},
        EscapeCase{"Backslash", "C:\\x1b", "C:\\\\x1b"},
        EscapeCase{"InvalidBytes",
                   "a\xFF\x9B"
                   "b\xE2\x82",
                   "a\\xff\\x9bb\\xe2\\x82"},
        EscapeCase{"AtTheLimit", a1023 + "b", a1023 + "b"},
        EscapeCase{"OverTheLimit", a1023 + "bc", a1023 + "b ... (1025 bytes)"},
        // The cut falls between two characters, never inside one.
        EscapeCase{"CutBeforeACharacter", a1023 + "é", a1023 + " ... (1025 bytes)"},
        EscapeCase{"FarOverTheLimit", std::string(20 * 1024 * 1024, '\n'),
                   [] {
                       std::string shown;
                       // 1024 newlines are consumed but 2048 characters are shown, because the
                       // limit applies before escaping. The note gives the full input size, 20 *
                       // 1024 * 1024 = 20971520.
                       for (int i = 0; i < 1024; ++i)
                           shown += "\\n";
                       return shown + " ... (20971520 bytes)";
                   }()}),
    [](const testing::TestParamInfo<EscapeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace quillet::log
