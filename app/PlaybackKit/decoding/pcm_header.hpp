#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>

// The sample format and the place of the samples in a WAV (RIFF "WAVE", plain or extensible
// integer PCM) or AIFF / AIFF-C ("NONE", "twos", "sowt") stream, read from its leading bytes.
namespace quillet::playback {

struct PcmHeader {
    double sample_rate = 0;
    int channels = 0;
    int bits = 0;  // declared bits per sample
    bool big_endian = false;
    bool unsigned8 = false;        // one-byte samples are offset by 128
    std::int64_t data_offset = 0;  // stream position of the first sample byte
    std::int64_t data_size = 0;    // sample bytes; kOpenSize when the stream does not say

    static constexpr std::int64_t kOpenSize = std::numeric_limits<std::int64_t>::max();
};

// The bytes so far do not decide yet.
struct PcmNeedMore {};
struct PcmUnsupported {
    std::string reason;
};

using PcmParseResult = std::variant<PcmHeader, PcmUnsupported, PcmNeedMore>;

// Reads a header from bytes that start at stream position 0.
PcmParseResult parse_pcm_header(std::span<const std::uint8_t> bytes);

}  // namespace quillet::playback
