#pragma once

#include <string>
#include <string_view>

// The failure of a stream decoder or the resampler; `text` is what the player reports.
namespace quillet::playback {

struct DecoderError {
    enum class Kind {
        stream,       // the container or the stream could not be parsed
        converter,    // the codec or the resampler failed
        not_ready,    // no usable format was found in the stream
        unsupported,  // a WAV or AIFF form that is not read
    };
    Kind kind = Kind::stream;
    std::string text;

    // "<library> <step> failed: <detail>", for example "libFLAC parse failed: ...".
    static DecoderError stream(std::string_view library, std::string_view step,
                               std::string_view detail);
    // "<library> failed: <detail>", for example "FFmpeg ALAC failed: ...".
    static DecoderError converter(std::string_view library, std::string_view detail);
    // "no FLAC format found in stream".
    static DecoderError not_ready();
    static DecoderError unsupported(std::string reason);
};

}  // namespace quillet::playback
