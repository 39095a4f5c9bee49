#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Finding a FLAC frame boundary inside a stretch of stream bytes, for starting a track in the
// middle. A frame header counts only when its sync code, reserved values, announced bit depth
// and CRC-8 hold and a second header with a fitting sample number follows it.
namespace quillet::playback {

// The STREAMINFO values the search needs.
struct FlacStreamInfo {
    int min_block_size = 0;
    int max_block_size = 0;
    int sample_rate = 0;
    int channels = 0;
    int bits_per_sample = 0;
    std::int64_t total_samples = 0;  // 0 when the stream does not state it

    // From bytes starting at stream position 0: "fLaC", a block header, then STREAMINFO (42
    // bytes at least). Nothing when they are not a usable FLAC header.
    static std::optional<FlacStreamInfo> from_header(std::span<const std::uint8_t> bytes);
};

struct FlacFramePosition {
    std::size_t offset = 0;   // the frame's first byte in the block
    std::int64_t sample = 0;  // the stream's sample number of its first sample
};

// The first confirmed frame in `block`; the last frame of a block cannot be confirmed.
std::optional<FlacFramePosition> find_flac_frame(std::span<const std::uint8_t> block,
                                                 const FlacStreamInfo& info);

}  // namespace quillet::playback
