/*
 * Checks parse_range with a table of header values and stream lengths, then with header lists that
 * hold no match or two. Whole variants are compared, so both the kind of result and its bounds
 * have to agree.
 */
#include "server/streaming/range_request.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quillet::streaming {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The unrelated header in front makes parse_range search for its field. The span it takes points
// into fields, which lives until the call returns.
RangeRequest parse(const std::string& value, std::uint64_t total) {
    const Fields fields = {{"Host", "x"}, {"Range", value}};
    return parse_range(fields, total);
}

TEST(ParseRange, ReadsTheFirstRangeOfABytesRequest) {
    struct Case {
        std::string value;
        std::uint64_t total;
        RangeRequest expected;
    };
    const ByteRange whole{0, 999};
    // The largest 64-bit number still parses and is cut to 999, while one more overflows and makes
    // the range unsatisfiable. Spaces are trimmed around the range but not inside it, so "0 - 9"
    // fails. Only the first dash splits, so "-5-" leaves "5-" as its suffix, which is no number. A
    // wrong unit, even one that differs only in case, and a byte outside visible ASCII, space and
    // tab give NoRange instead.
    const std::vector<Case> cases = {
        {"bytes=0-0", 1000, ByteRange{0, 0}},
        {"bytes=0-41", 1000, ByteRange{0, 41}},
        {"bytes=42-", 1000, ByteRange{42, 999}},
        {"bytes=0-99,200-299", 1000, ByteRange{0, 99}},
        {"bytes=0-99, bogus", 1000, ByteRange{0, 99}},
        {"bytes=-500", 300, ByteRange{0, 299}},
        {"bytes=-300", 300, ByteRange{0, 299}},
        {"bytes=-1", 300, ByteRange{299, 299}},
        {"bytes=0-999999", 1000, whole},
        {"bytes=0-18446744073709551615", 1000, whole},
        {"bytes= 0-9 ", 1000, ByteRange{0, 9}},
        {"  bytes=0-9\t", 1000, ByteRange{0, 9}},
        {"bytes=+5-+9", 1000, ByteRange{5, 9}},
        {"bytes=999-999", 1000, ByteRange{999, 999}},
        {"bytes=-0", 300, Unsatisfiable{}},
        {"bytes=-", 300, Unsatisfiable{}},
        {"bytes=100-", 100, Unsatisfiable{}},
        {"bytes=50-10", 100, Unsatisfiable{}},
        {"bytes=5", 100, Unsatisfiable{}},
        {"bytes=", 100, Unsatisfiable{}},
        {"bytes=a-b", 100, Unsatisfiable{}},
        {"bytes=0 - 9", 100, Unsatisfiable{}},
        {"bytes=+-5", 100, Unsatisfiable{}},
        {"bytes=++1-5", 100, Unsatisfiable{}},
        {"bytes=-5-", 100, Unsatisfiable{}},
        {"bytes=18446744073709551616-", 100, Unsatisfiable{}},
        {"bytes=0-18446744073709551616", 100, Unsatisfiable{}},
        {"bytes=0-", 0, Unsatisfiable{}},
        {"bytes=-5", 0, Unsatisfiable{}},
        {"items=0-9", 100, NoRange{}},
        {"Bytes=0-9", 100, NoRange{}},
        {"bytes", 100, NoRange{}},
        {"", 100, NoRange{}},
        {"bytes=0-9\xC3\xA9", 100, NoRange{}},
        {"bytes=0-9\x7F", 100, NoRange{}},
        {"bytes=0-9\r", 100, NoRange{}},
        {"bytes=\t0-9", 100, ByteRange{0, 9}},
    };
    for (const auto& c : cases) {
        // The message names the value and the total, since all cases fail on this same line.
        EXPECT_EQ(parse(c.value, c.total), c.expected) << "Range: " << c.value << " of " << c.total;
    }
}

TEST(ParseRange, FindsTheHeaderWhateverTheCaseOfItsNameAndTakesTheFirst) {
    EXPECT_EQ(parse_range(Fields{}, 10), RangeRequest(NoRange{}));
    // Both names match when case is ignored, and the earlier field decides: 1-2, not 3-4.
    EXPECT_EQ(parse_range(Fields{{"RANGE", "bytes=1-2"}, {"range", "bytes=3-4"}}, 10),
              RangeRequest(ByteRange{1, 2}));
    // The whole name has to match, so one that merely begins with "range" is passed over.
    EXPECT_EQ(parse_range(Fields{{"Ranges", "bytes=1-2"}}, 10), RangeRequest(NoRange{}));
}

}  // namespace
}  // namespace quillet::streaming
