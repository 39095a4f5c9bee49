#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Fixed-width integer reads from byte strings. The caller guarantees that the bytes exist.
namespace quillet::io {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// 128-bit intermediates for products of 64-bit and 32-bit counts.
__extension__ typedef unsigned __int128 UInt128;

inline std::uint16_t u16be(View b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t u24be(View b, std::size_t at) {
    return (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
}
inline std::uint32_t u32be(View b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline std::uint64_t u64be(View b, std::size_t at) {
    return (std::uint64_t{u32be(b, at)} << 32) | u32be(b, at + 4);
}
inline std::uint16_t u16le(View b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t u32le(View b, std::size_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

// True when the bytes at `at` spell `tag` (the caller need not check the length).
inline bool starts_with(View b, std::size_t at, std::string_view tag) {
    if (at > b.size() || b.size() - at < tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

inline std::string_view as_text(View b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace quillet::io
