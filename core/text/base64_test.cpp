#include "core/text/base64.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesTheRfcVectors) {
    // RFC 4648 section 10.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        EXPECT_EQ(base64_decode(encoded), bytes_of(plain)) << encoded;
        std::string unpadded = encoded;
        std::erase(unpadded, '=');
        EXPECT_EQ(base64url_encode(bytes_of(plain)), unpadded);
        EXPECT_EQ(base64url_decode(unpadded), bytes_of(plain)) << unpadded;
    }
}

TEST(Base64, AlphabetsDifferInTheLastTwoDigits) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xBF, 0x00, 0x10, 0x83};
    EXPECT_EQ(base64_encode(bytes), "+/+/ABCD");
    EXPECT_EQ(base64url_encode(bytes), "-_-_ABCD");
    EXPECT_EQ(base64_decode("+/+/ABCD"), bytes);
    EXPECT_EQ(base64url_decode("-_-_ABCD"), bytes);
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << i;
        EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes) << i;
        bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
}

TEST(Base64, StandardDecodingIsStrict) {
    const char* rejected[] = {
        "Zg",           // padding missing
        "Zg=",          // padding short
        "Zm8",          // padding missing
        "Zg===",        // padding too long
        "Z===",         // one digit cannot carry a byte
        "====",         // padding only
        "Zm=v",         // padding inside a group
        "Zg==Zm8=",     // padding before the end
        "Zh==",         // spare bits not zero
        "Zm9=",         // spare bits not zero
        "Zm9v\n",       // line break
        "Zm9v YmFy",    // space
        " Zm9v",        // leading space
        "Zm9v\r\n",     // line break
        "Zm-v",         // URL-safe digit
        "Zm_v",         // URL-safe digit
        "Zm9v*A==",     // stray character
        "Zm9\xC3\xA9",  // non-ASCII
        "Zm9vYg",       // padding missing
    };
    for (const char* text : rejected) {
        EXPECT_EQ(base64_decode(text), std::nullopt) << text;
    }
    EXPECT_EQ(base64_decode(std::string("Zm\0v", 4)), std::nullopt);
}

TEST(Base64, UrlSafeDecodingIsStrict) {
    const char* rejected[] = {
        "Zg==",    // padding not allowed
        "Zm8=",    // padding not allowed
        "Z",       // one digit cannot carry a byte
        "Zm9vY",   // one digit cannot carry a byte
        "Zh",      // spare bits not zero
        "Zm9",     // spare bits not zero
        "Zm+v",    // standard digit
        "Zm/v",    // standard digit
        "Zm9v\n",  // line break
        "Zm 9v",   // space
    };
    for (const char* text : rejected) {
        EXPECT_EQ(base64url_decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace quillet::text
