/*
 * Checks decoding of escapes, both meanings of "+", and malformed escapes.
 */
#include "core/text/percent.hpp"

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

TEST(PercentDecode, EscapesPlusAndBrokenEscapes) {
    EXPECT_EQ(percent_decode("a%20b%2fc%2F"), "a b/c/");
    EXPECT_EQ(percent_decode("a+b"), "a+b");
    EXPECT_EQ(percent_decode("a+b%2B", true), "a b+");
    // "%25" decodes to "%", while "%zz", "%4" and the final "%" stay as written.
    EXPECT_EQ(percent_decode("50%25%zz%4%"), "50%%zz%4%");
    EXPECT_EQ(percent_decode("%FF%00"), std::string("\xFF\0", 2));
}

}  // namespace
}  // namespace quillet::text
