/*
 * Puts together the message text of decoder and resampler failures here, so that callers pass in
 * only the library, the step and the detail and the wording stays the same everywhere.
 */
#include "app/PlaybackKit/decoding/decoder_error.hpp"

namespace quillet::playback {

DecoderError DecoderError::stream(std::string_view library, std::string_view step,
                                  std::string_view detail) {
    // The views are copied into an owned string, so the error can outlive the caller's buffers.
    std::string text(library);
    text.append(" ").append(step).append(" failed: ").append(detail);
    return {Kind::stream, std::move(text)};
}

DecoderError DecoderError::converter(std::string_view library, std::string_view detail) {
    std::string text(library);
    text.append(" failed: ").append(detail);
    return {Kind::converter, std::move(text)};
}

DecoderError DecoderError::not_ready() {
    return {Kind::not_ready, "no FLAC format found in stream"};
}

DecoderError DecoderError::unsupported(std::string reason) {
    return {Kind::unsupported, std::move(reason)};
}

}  // namespace quillet::playback
