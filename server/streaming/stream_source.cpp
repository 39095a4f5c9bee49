/*
 * Builds the opening bytes of a normalised FLAC stream; its block header announces a fixed 0x22
 * bytes, so callers must pass a STREAMINFO body of exactly 34.
 */
#include "server/streaming/stream_source.hpp"

#include <algorithm>

namespace quillet::streaming {

std::vector<std::uint8_t> normalised_flac_prefix(std::span<const std::uint8_t> stream_info) {
    static constexpr std::uint8_t kHeader[] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    std::vector<std::uint8_t> prefix(sizeof kHeader + stream_info.size());
    std::ranges::copy(kHeader, prefix.begin());
    std::ranges::copy(stream_info, prefix.begin() + sizeof kHeader);
    return prefix;
}

}  // namespace quillet::streaming
