#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::text {

// The value of one hex digit (either case); -1 for any other character.
int hex_digit_value(char c);

// Lower-case hex, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);
// Accepts upper- and lower-case digits; fails on an odd length or any other character.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace quillet::text
