/*
 * Pins the exact text that format_double and Writer produce. A Writer appends to the string it was
 * built on, so each test makes its calls and then compares that string as a whole. Commas come
 * from the caller: two values in a row need a comma() between them.
 */
#include "core/json/writer.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quillet::json {
namespace {

TEST(FormatDouble, ShortestRoundTripInPlainOrScientificLayout) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {50.0, "50.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {-1.5, "-1.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123.456, "123.456"},
        {0.001234, "0.001234"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789012345680000.0, "1.2345678901234568e20"},
        {1e300, "1e300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-6.5, "-6.5"},
        {-7.09, "-7.09"},
    };
    // The layout changes at fixed sizes: 0.00001 and 1e15 are still written plainly, 0.000001 and
    // 1e16 are not. Plain whole numbers keep ".0". Comparing texts also tells -0.0 from 0.0, which
    // are equal as numbers.
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
    }
}

TEST(Writer, NonFiniteNumbersAreNull) {
    std::string out;
    Writer w(out);
    w.number(std::nan(""));
    w.comma();
    w.number(std::numeric_limits<double>::infinity());
    w.comma();
    w.number(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, "null,null,null");
}

TEST(Writer, IntegersUseTheFullRange) {
    std::string out;
    Writer w(out);
    w.integer(std::numeric_limits<std::int64_t>::min());
    w.comma();
    // 2^53 + 1 is the first positive integer that a double cannot hold; passing through one would
    // print 9007199254740992.
    w.integer((std::int64_t{1} << 53) + 1);
    w.comma();
    w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out, "-9223372036854775808,9007199254740993,18446744073709551615");
}

TEST(Writer, StringsEscapeOnlyQuotesBackslashesAndControlCharacters) {
    std::string out;
    Writer w(out);
    // The NUL is added as a char because a literal converted to std::string ends at its first NUL.
    w.string(std::string("a\"b\\c/\b\f\n\r\t\x01\x1f\x7f é 音") + '\0');
    EXPECT_EQ(out, "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é 音\\u0000\"");
}

TEST(Writer, IllFormedUtf8BecomesReplacementCharacters) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"K\xfc"
         "che",
         "\"K\xef\xbf\xbd"
         "che\""},
        {"\xc3\xa9\xc3", "\"\xc3\xa9\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf0\x9f\x8e\xb5\"\x80", "\"\xf0\x9f\x8e\xb5\\\"\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    // Replacement goes byte by byte where no valid sequence starts: the encoded surrogate ED A0 80
    // gives three U+FFFD, the overlong C0 AF two.
    for (const auto& c : cases) {
        std::string out;
        Writer(out).string(c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

}  // namespace
}  // namespace quillet::json
