/*
 * Exercises the value type from text to canonical value and back to text, along with lookup by key
 * and the refusal of malformed input.
 */
#include "app/QuilletKit/types/json_value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::kit {
namespace {

TEST(JsonValue, ComesBackUnchangedFromAReadAndAWrite) {
    // These texts are already canonical (compact, keys sorted, numbers in shortest form), which is
    // why output can equal input. 9223372036854775807 would change if it passed through a double.
    const std::vector<std::string> texts{
        "null",
        "true",
        "false",
        "0",
        "-7",
        "9223372036854775807",
        "-9223372036854775808",
        "1.5",
        "-0.25",
        "1e+300",
        R"("line\nbreak \"quoted\" back\\slash \u0001")",
        R"("é ✓ 🎵")",
        "[]",
        "{}",
        R"([1,[2,[3,null]],{"a":{}}])",
        R"({"a":1,"b":[true,"x"],"c":{"d":null}})",
    };
    for (const std::string& text : texts) {
        auto value = parse_json(text);
        // Ends the test on a failed parse, since reading the value of an `expected` that holds an
        // error is undefined.
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(to_json_text(*value), text);
    }
}

TEST(JsonValue, HoldsACanonicalForm) {
    EXPECT_EQ(to_json_text(parse_json("1.0").value()), "1");
    EXPECT_EQ(to_json_text(parse_json("-0").value()), "0");
    EXPECT_EQ(to_json_text(parse_json("2e3").value()), "2000");
    EXPECT_EQ(parse_json("40").value(), parse_json("40.0").value());
    EXPECT_EQ(to_json_text(parse_json(R"({"b":1,"a":2,"b":3})").value()), R"({"a":2,"b":3})");
    // Equality requires the same kind, so 1 differs from true and from "1".
    EXPECT_NE(parse_json("1").value(), parse_json("true").value());
    EXPECT_NE(parse_json(R"("1")").value(), parse_json("1").value());
    EXPECT_NE(parse_json("[1,2]").value(), parse_json("[2,1]").value());
    // Beyond the 64-bit range a number is a double.
    EXPECT_NE(parse_json("18446744073709551616").value().as_double(), nullptr);
    EXPECT_NE(parse_json("9223372036854775807").value().as_integer(), nullptr);
}

TEST(JsonValue, FindsMembersByExactKey) {
    // Keys that differ in letter case are different keys, so both members stay, "Name" before
    // "name" in byte order.
    const JsonValue value = parse_json(R"({"Name":1,"name":2})").value();
    ASSERT_NE(value.find("name"), nullptr);
    EXPECT_EQ(*value.find("name"), JsonValue(2));
    EXPECT_EQ(value.find("NAME"), nullptr);
    EXPECT_EQ(JsonValue(3).find("name"), nullptr);
}

TEST(JsonValue, RefusesMalformedText) {
    // The texts break different rules: empty input, a trailing comma, single quotes, a leading
    // zero, a raw control character, a second value, and a word that is no JSON literal.
    for (std::string_view text : {"", "[1,]", "{'a':1}", "01", "\"\x01\"", "[1] [2]", "NaN"}) {
        auto value = parse_json(text);
        ASSERT_FALSE(value) << text;
        EXPECT_EQ(value.error().kind, DecodeErrorKind::dataCorrupted);
    }
}

}  // namespace
}  // namespace quillet::kit
