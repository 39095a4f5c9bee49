#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/PlaybackKit/decoding/decoder_error.hpp"
#include "app/PlaybackKit/decoding/pcm_chunk.hpp"

// The decoder interface of the feeder: bytes of one track go in block by block, in stream order,
// and integer samples come out. A decoder belongs to one thread and is used for one stream.
namespace quillet::playback {

using DecodeResult = std::expected<std::optional<PcmChunk>, DecoderError>;

class StreamDecoding {
  public:
    virtual ~StreamDecoding() = default;

    // Bit depth of the samples returned; 0 while unknown.
    virtual int bits_per_sample() const = 0;
    // The source sample rate once the stream's format is known.
    virtual std::optional<double> sample_rate() const = 0;
    // Takes the next block of the stream; returns what could be decoded so far (nothing while
    // the header is incomplete). Blocks may be cut anywhere.
    virtual DecodeResult feed(std::span<const std::uint8_t> block) = 0;
    // Called once after the last block: decodes what is held back.
    virtual DecodeResult finish() = 0;
};

// The decoder for a track's codec: "alac" reads ALAC in MP4, "wav" and "aiff" uncompressed PCM,
// anything else FLAC.
std::expected<std::unique_ptr<StreamDecoding>, DecoderError> make_stream_decoder(
    std::string_view codec);

}  // namespace quillet::playback
