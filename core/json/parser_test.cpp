/*
 * Checks what parse_value makes of a text: the exact message, line and column of a failure, its
 * category, the nesting limit, decoded strings and the kind given to numbers. Rejected texts
 * mostly go through failure_of, which flattens the failure into one string to compare, while
 * accepted ones are looked at through the accessors of the value. Columns count bytes from 1 and
 * start again on each line.
 */
#include "core/json/parser.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/json/value.hpp"

namespace quillet::json {
namespace {

// Gives "(read)" when the text parses. No expected message equals that, so a text accepted by
// mistake fails its comparison instead of asking a successful result for an error.
std::string failure_of(std::string_view text) {
    auto result = parse_value(text);
    if (result) return "(read)";
    return result.error().to_string();
}

TEST(Parser, MalformedTextGivesTheFixedMessageAndPosition) {
    // The column names the byte at which parsing gave up: in `[1,]` the trailing comma is reported
    // at the bracket, column 4, not at the comma. When the text runs out it is the last byte read,
    // so `[1` gives 2 and the empty text gives 0.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1e99999999999", "number out of range at line 1 column 12"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\uZZZZ\"", "invalid escape at line 1 column 7"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\x01\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
        {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
        {"{\"a\":\n\n  tru}", "expected ident at line 3 column 6"},
    };
    for (const auto& c : cases) {
        // The text is printed because every case fails on this same source line. EXPECT rather
        // than ASSERT lets the remaining cases run.
        EXPECT_EQ(failure_of(c.text), c.message) << "text: " << c.text;
    }
}

TEST(Parser, CategoriesTellEndOfTextFromSyntax) {
    EXPECT_EQ(parse_value("[1").error().category, ErrorCategory::eof);
    EXPECT_EQ(parse_value("[1 2]").error().category, ErrorCategory::syntax);
    // The number is well formed but too large for a double, and that still counts as syntax; eof
    // is kept for texts that stop early.
    EXPECT_EQ(parse_value("1e400").error().category, ErrorCategory::syntax);
}

TEST(Parser, NestingStopsAtTheRecursionLimit) {
    // 127 open containers are the most that may be nested; the 128th bracket fails, hence column
    // 128 below.
    const std::string allowed = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_value(allowed).has_value());
    // Far deeper than the limit and never closed: getting the limit message rather than an EOF one
    // shows that parsing stopped on the way down.
    const std::string deep(300000, '[');
    EXPECT_EQ(failure_of(deep), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 200; ++i)
        objects += "{\"a\":";
    // Each level is the five bytes `{"a":`, so the 128th brace stands at 127 * 5 + 1 = 636.
    EXPECT_EQ(failure_of(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(Parser, StringsDecodeEveryEscape) {
    // The raw literal leaves the escapes for the parser to decode. The last two are a surrogate
    // pair that must join into the single code point U+1F3B5.
    auto value = parse_value(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\u97f3\ud83c\udfb5")");
    ASSERT_TRUE(value.has_value()) << value.error().to_string();
    EXPECT_EQ(*value->as_string(), "a\"b\\c/d\b\f\n\r\té音🎵");
}

TEST(Parser, HugeStringsAreReadWhole) {
    std::string text(50 * 1024 * 1024, 'x');
    // The two bytes of é, so that the long run is not pure ASCII.
    text[1000] = '\xc3';
    text[1001] = '\xa9';
    auto value = parse_value("\"" + text + "\"");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value->as_string(), text);
    // The opening quote plus 52,428,800 bytes of text put the last byte read at column 52428801.
    EXPECT_EQ(failure_of("\"" + text), "EOF while parsing a string at line 1 column 52428801");
}

// Covers both edges of the 64-bit ranges: one past the largest unsigned or below the smallest
// signed value becomes floating instead of failing. `-0` is floating too, since an integer cannot
// keep the sign of zero.
TEST(Parser, NumbersKeepTheirKind) {
    const struct {
        const char* text;
        Number::Kind kind;
    } cases[] = {
        {"0", Number::Kind::unsigned_integer},
        {"18446744073709551615", Number::Kind::unsigned_integer},
        {"18446744073709551616", Number::Kind::floating},
        {"-1", Number::Kind::signed_integer},
        {"-9223372036854775808", Number::Kind::signed_integer},
        {"-9223372036854775809", Number::Kind::floating},
        {"-0", Number::Kind::floating},
        {"1.0", Number::Kind::floating},
        {"1e2", Number::Kind::floating},
    };
    for (const auto& c : cases) {
        auto value = parse_value(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->as_number()->kind, c.kind) << c.text;
    }
    // Too small a number rounds to zero, whereas too large a one is an error.
    EXPECT_EQ(parse_value("1e-400")->as_number()->float_value, 0.0);
    // A zero stays zero whatever its exponent, although `1e99999999999` is out of range.
    EXPECT_EQ(parse_value("0e99999999999")->as_number()->float_value, 0.0);
    EXPECT_EQ(parse_value("2.5E+3")->as_number()->float_value, 2500.0);
}

}  // namespace
}  // namespace quillet::json
