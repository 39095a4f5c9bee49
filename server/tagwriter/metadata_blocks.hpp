#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/tagwriter/write_error.hpp"

// The metadata head of a FLAC file as a list of blocks, split and joined without file I/O.
namespace quillet::tagwriter {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kStreamInfo = 0;
inline constexpr std::uint8_t kPadding = 1;
inline constexpr std::uint8_t kVorbisComment = 4;
inline constexpr std::uint8_t kPicture = 6;
inline constexpr std::size_t kMaxBlockBody = 16777215;  // a 24-bit length

// One metadata block; the last-block flag is not kept, it is set again on encoding.
struct Block {
    std::uint8_t kind = 0;  // 0..127
    Bytes body;

    bool operator==(const Block&) const = default;
};

// Splits the head ("fLaC" and the blocks, up to the audio). The last-flagged block must end at
// `expected_end` and the first block must be STREAMINFO. Fails with "truncated metadata" or
// "unexpected metadata layout".
std::expected<std::vector<Block>, std::string> parse_blocks(View head, std::uint64_t expected_end);

// "fLaC" and the blocks, the last one flagged; TooLarge when a body exceeds 24 bits of length.
std::expected<Bytes, WriteError> encode_blocks(const std::vector<Block>& blocks);

// A front-cover PICTURE body: type 3, no description, no colour count.
Bytes picture_body(std::string_view mime, std::uint32_t width, std::uint32_t height,
                   std::uint32_t depth, View data);

// A PICTURE block whose picture type is 3 (front cover).
bool is_front_cover(const Block& block);

}  // namespace quillet::tagwriter
