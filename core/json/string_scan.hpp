#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Fast scanning inside JSON strings, eight bytes at a time.
namespace quillet::json {

namespace detail {
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;
// High bit set in each byte of `word` that is below `limit` (limit <= 128); exact for the lowest
// such byte, which is all the callers use.
constexpr std::uint64_t bytes_below(std::uint64_t word, std::uint8_t limit) {
    return (word - ones * limit) & ~word & highs;
}
constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t value) {
    return bytes_below(word ^ (ones * value), 1);
}
}  // namespace detail

// Index of the first quotation mark, backslash or control character at or after `from`
// (text.size() when there is none).
inline std::size_t find_string_special(std::string_view text, std::size_t from) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t hits = detail::bytes_below(word, 0x20) |
                                   detail::bytes_equal(word, '"') | detail::bytes_equal(word, '\\');
        if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return size;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8_chunk(std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & detail::highs) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > size) return false;
        if (data[i + 1] < low || data[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace quillet::json
