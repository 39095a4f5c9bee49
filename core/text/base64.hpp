#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::text {

// Standard alphabet (RFC 4648 section 4), always padded.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: standard alphabet only, '=' padding required, no whitespace, spare bits zero.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet (RFC 4648 section 5, '-' and '_'), without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
// Strict: URL-safe alphabet, no padding, no whitespace, spare bits zero.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace quillet::text
