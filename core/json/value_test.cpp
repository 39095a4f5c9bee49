/*
 * Checks that a `Value` keeps what was parsed, and how it is sorted, searched and compared.
 */
#include "core/json/value.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/json/record.hpp"

namespace quillet::json {
namespace {

TEST(Value, KeepsTextOrderAndRepeatedKeysUntilSorted) {
    // `b` comes twice: plain output shows both, while `sorted()` and `find()` take the last, 2.5.
    auto value = parse_value(R"({"b":1,"a":[true,null,"x"],"b":2.50,"c":{"z":-0,"y":1e2}})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_string(*value), R"({"b":1,"a":[true,null,"x"],"b":2.5,"c":{"z":-0.0,"y":100.0}})");
    EXPECT_EQ(to_string(value->sorted()),
              R"({"a":[true,null,"x"],"b":2.5,"c":{"y":100.0,"z":-0.0}})");
    ASSERT_NE(value->find("b"), nullptr);
    EXPECT_EQ(value->find("b")->as_number()->float_value, 2.5);
    EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(Value, ComparesStructurally) {
    EXPECT_EQ(*parse_value(R"({"a":[1,"x"]})"), *parse_value(R"( { "a" : [ 1 , "x" ] } )"));
    // The kinds differ, integer against floating, so equal amounts are still unequal values.
    EXPECT_NE(*parse_value("1"), *parse_value("1.0"));
    EXPECT_NE(*parse_value(R"({"a":1})"), *parse_value(R"({"a":2})"));
}

TEST(Value, FreeFormFieldsAreKeptSorted) {
    // This goes through the text reader's `Codec`, which sorts nested objects too, even inside
    // arrays.
    Parser parser(R"({"z":{"b":1,"a":2},"a":[{"d":0,"c":0}]})");
    Value value;
    ASSERT_TRUE(Codec<Value>::read(parser, value));
    EXPECT_EQ(to_string(value), R"({"a":[{"c":0,"d":0}],"z":{"a":2,"b":1}})");
}

}  // namespace
}  // namespace quillet::json
