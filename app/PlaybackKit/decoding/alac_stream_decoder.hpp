#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/PlaybackKit/decoding/alac_codec.hpp"
#include "app/PlaybackKit/decoding/mp4_alac_track.hpp"
#include "app/PlaybackKit/decoding/stream_decoding.hpp"

// The decoder of ALAC in MP4 streams, from byte 0. It walks the top-level atoms as the bytes
// arrive, reads the movie atom's ALAC track, then decodes each packet once its bytes are in
// (FFmpeg ALAC). Bytes before the next packet are dropped, so a stream with the movie atom ahead
// of the media data holds little; one with it behind is held until the movie atom arrives. One
// thread.
namespace quillet::playback {

class AlacStreamDecoder final : public StreamDecoding {
  public:
    int bits_per_sample() const override { return bits_; }
    std::optional<double> sample_rate() const override;
    DecodeResult feed(std::span<const std::uint8_t> block) override;
    DecodeResult finish() override;

  private:
    std::optional<DecoderError> find_movie();
    DecodeResult decode_ready();

    std::vector<std::uint8_t> buffer_;
    std::uint64_t buffer_start_ = 0;  // stream position of buffer_[0]
    std::uint64_t walk_at_ = 0;       // next top-level atom, until the movie is read
    std::optional<Mp4AlacTrack> track_;
    std::optional<AlacCodec> codec_;
    std::size_t next_packet_ = 0;
    int bits_ = 0;
};

}  // namespace quillet::playback
