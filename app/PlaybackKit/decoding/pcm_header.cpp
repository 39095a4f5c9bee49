/*
 * Finds the sample format and the first sample byte by walking the chunks that follow the 12-byte
 * file head. The format chunk has to come before the sound data, whose chunk ends the walk with a
 * finished header. Nothing is kept between calls: when the bytes run out the answer is
 * PcmNeedMore, and the caller tries again from position 0 with a longer prefix.
 */
#include "app/PlaybackKit/decoding/pcm_header.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/io/byte_order.hpp"

namespace quillet::playback {

namespace {

using io::View;

// The 80-bit extended number of an AIFF "COMM" sample rate, rounded to a whole rate.
double extended_rate(View b, std::size_t at) {
    // The mask drops the sign bit.
    const int exponent = io::u16be(b, at) & 0x7FFF;
    const std::uint64_t mantissa = io::u64be(b, at + 2);
    // 16446 is the exponent bias 16383 plus the mantissa's 63 fraction bits. For 44100 the
    // exponent is 16398 and the mantissa 44100 * 2^48, so scaling by 2^-48 gives 44100.
    return std::round(std::ldexp(static_cast<double>(mantissa), exponent - 16446));
}

// State of one walk. `wav` picks the byte order of the chunk fields: little-endian in RIFF,
// big-endian in FORM.
struct Walk {
    View bytes;
    bool wav = false;
    bool format_known = false;
    PcmHeader header;

    std::uint32_t u32(std::size_t at) const {
        return wav ? io::u32le(bytes, at) : io::u32be(bytes, at);
    }
    std::uint16_t u16(std::size_t at) const {
        return wav ? io::u16le(bytes, at) : io::u16be(bytes, at);
    }
    bool has(std::size_t end) const { return bytes.size() >= end; }
};

constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;
// The extensible format's body reaches its sub-format's first two bytes at 26.
constexpr std::uint32_t kExtensibleBody = 26;

// A WAV "fmt " chunk; nothing when it decided the format, else the result to return.
std::optional<PcmParseResult> wav_format(Walk& w, std::size_t body, std::uint32_t size) {
    if (!w.has(body + 16)) return PcmNeedMore{};
    std::uint16_t tag = io::u16le(w.bytes, body);
    if (tag == kExtensibleTag && size >= kExtensibleBody) {
        // A network block may end inside the extensible part: wait for the sub-format.
        if (!w.has(body + kExtensibleBody)) return PcmNeedMore{};
        // The extensible tag only says that the real format is in the sub-format, so that replaces
        // it before the check below. An extensible chunk too short to hold one keeps its tag and
        // is refused.
        tag = io::u16le(w.bytes, body + 24);
    }
    if (tag != kPcmTag) return PcmUnsupported{"only integer PCM WAV is supported"};
    w.header.channels = io::u16le(w.bytes, body + 2);
    w.header.sample_rate = io::u32le(w.bytes, body + 4);
    w.header.bits = io::u16le(w.bytes, body + 14);
    // WAV stores samples of up to 8 bits unsigned, wider ones signed.
    w.header.unsigned8 = w.header.bits < 9;
    w.format_known = true;
    return std::nullopt;
}

// The AIFF counterpart of wav_format, with the same meaning of the result. The 18 bytes are
// channels (2), frame count (4, not read), bits (2) and the extended rate (10).
std::optional<PcmParseResult> aiff_common(Walk& w, std::size_t body, bool aifc) {
    if (!w.has(body + 18)) return PcmNeedMore{};
    w.header.channels = io::u16be(w.bytes, body);
    w.header.bits = io::u16be(w.bytes, body + 6);
    w.header.sample_rate = extended_rate(w.bytes, body + 8);
    w.header.big_endian = true;
    w.format_known = true;
    if (aifc && w.has(body + 22)) {
        const std::string_view type = io::as_text(w.bytes.subspan(body + 18, 4));
        if (type == "sowt") {
            // "sowt" is plain PCM with its bytes in little-endian order.
            w.header.big_endian = false;
        } else if (type != "NONE" && type != "twos") {
            return PcmUnsupported{"compressed AIFF-C is not supported"};
        }
    }
    return std::nullopt;
}

}  // namespace

PcmParseResult parse_pcm_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12) return PcmNeedMore{};
    Walk w;
    w.bytes = bytes;
    bool aifc = false;
    if (io::starts_with(bytes, 0, "RIFF") && io::starts_with(bytes, 8, "WAVE")) {
        w.wav = true;
    } else if (io::starts_with(bytes, 0, "FORM") &&
               (io::starts_with(bytes, 8, "AIFF") || io::starts_with(bytes, 8, "AIFC"))) {
        aifc = io::starts_with(bytes, 8, "AIFC");
    } else {
        return PcmUnsupported{"not a WAV or AIFF stream"};
    }

    std::size_t at = 12;
    while (true) {
        if (!w.has(at + 8)) return PcmNeedMore{};
        const std::string_view id = io::as_text(bytes.subspan(at, 4));
        const std::uint32_t size = w.u32(at + 4);
        const std::size_t body = at + 8;
        if (w.wav && id == "fmt ") {
            if (auto decided = wav_format(w, body, size)) return *decided;
        } else if (!w.wav && id == "COMM") {
            if (auto decided = aiff_common(w, body, aifc)) return *decided;
        } else if (w.wav && id == "data") {
            if (!w.format_known) return PcmUnsupported{"WAV data before fmt"};
            w.header.data_offset = static_cast<std::int64_t>(body);
            // Writers that cannot know the length in advance leave 0 or all ones here, so both
            // mean an open end.
            w.header.data_size =
                size == 0 || size == 0xFFFFFFFF ? PcmHeader::kOpenSize : std::int64_t{size};
            w.header.big_endian = false;
            return w.header;
        } else if (!w.wav && id == "SSND") {
            if (!w.format_known) return PcmUnsupported{"AIFF sound data before COMM"};
            if (!w.has(body + 8)) return PcmNeedMore{};
            const std::uint32_t offset = io::u32be(bytes, body);
            // The chunk body opens with two 4-byte fields, offset and block size; samples start
            // `offset` bytes after them. A chunk size of 1008 with offset 0 leaves 1000 sample
            // bytes, and an offset larger than the chunk leaves 0.
            w.header.data_offset = static_cast<std::int64_t>(body) + 8 + offset;
            w.header.data_size =
                std::max<std::int64_t>(0, std::int64_t{size} - 8 - std::int64_t{offset});
            w.header.unsigned8 = false;
            return w.header;
        }
        // Chunks are padded to even length, and the size leaves the pad byte out: a body at 20
        // with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
}

}  // namespace quillet::playback
