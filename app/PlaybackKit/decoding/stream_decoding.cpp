/*
 * Builds the decoder that matches a codec name and hands it out through the common interface; the
 * FLAC branch alone can return an error.
 */
#include "app/PlaybackKit/decoding/stream_decoding.hpp"

#include "app/PlaybackKit/decoding/alac_stream_decoder.hpp"
#include "app/PlaybackKit/decoding/flac_stream_decoder.hpp"
#include "app/PlaybackKit/decoding/pcm_stream_decoder.hpp"

namespace quillet::playback {

std::expected<std::unique_ptr<StreamDecoding>, DecoderError> make_stream_decoder(
    std::string_view codec) {
    if (codec == "alac") return std::make_unique<AlacStreamDecoder>();
    if (codec == "wav" || codec == "aiff") return std::make_unique<PcmStreamDecoder>();
    auto flac = FlacStreamDecoder::create();
    if (!flac) return std::unexpected(flac.error());
    // Converts to the interface type and passes ownership to the caller.
    return std::unique_ptr<StreamDecoding>(std::move(*flac));
}

}  // namespace quillet::playback
