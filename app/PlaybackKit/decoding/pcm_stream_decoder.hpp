#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/PlaybackKit/decoding/pcm_header.hpp"
#include "app/PlaybackKit/decoding/stream_decoding.hpp"

// The decoder of WAV and AIFF streams: finds the header in the leading bytes, then turns the
// sample bytes into signed integers at the declared depth (left-justified samples are shifted
// down, so a 20-bit sample in three bytes lies within -524288 to 524287). One thread.
namespace quillet::playback {

class PcmStreamDecoder final : public StreamDecoding {
  public:
    int bits_per_sample() const override { return header_ ? header_->bits : 0; }
    std::optional<double> sample_rate() const override;
    DecodeResult feed(std::span<const std::uint8_t> block) override;
    DecodeResult finish() override;

    // Sample bytes still to deliver. To start at a later frame, the feeder feeds the header
    // bytes only, lowers this by the bytes it skips, then feeds from that frame on.
    std::int64_t remaining() const { return remaining_; }
    void set_remaining(std::int64_t bytes) { remaining_ = bytes; }

    // Bytes that arrive without a decided header before the stream is given up.
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024 * 1024;

  private:
    std::optional<PcmChunk> convert(bool final);

    std::optional<PcmHeader> header_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t remaining_ = 0;
    std::size_t to_skip_ = 0;  // bytes before the first sample that have not arrived yet
};

}  // namespace quillet::playback
