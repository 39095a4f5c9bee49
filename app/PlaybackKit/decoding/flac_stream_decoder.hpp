#pragma once

#include <memory>

#include "app/PlaybackKit/decoding/stream_decoding.hpp"

// The FLAC decoder of the feeder, libFLAC's stream decoder fed from memory. It decodes a frame
// only once the bytes buffered cover the largest frame the stream can hold, so blocks may end
// anywhere; finish() decodes the rest. A stream may also be the 42 header bytes followed by data
// from a frame boundary (a seek). One thread.
namespace quillet::playback {

class FlacStreamDecoder final : public StreamDecoding {
  public:
    // Fails with "libFLAC open failed: ..." when the decoder cannot be set up.
    static std::expected<std::unique_ptr<FlacStreamDecoder>, DecoderError> create();
    ~FlacStreamDecoder() override;

    int bits_per_sample() const override;
    std::optional<double> sample_rate() const override;
    DecodeResult feed(std::span<const std::uint8_t> block) override;
    DecodeResult finish() override;

    struct State;

  private:
    explicit FlacStreamDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillet::playback
