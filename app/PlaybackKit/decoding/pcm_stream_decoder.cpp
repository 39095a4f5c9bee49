/*
 * Turns a WAV or AIFF byte stream, fed in blocks of arbitrary length, into chunks of whole frames.
 * Blocks collect in `buffer_` until the header parses; its bytes are then dropped, and from there
 * on each feed converts the complete frames at hand. `remaining_` counts down the declared sample
 * bytes, so whatever follows them is not decoded.
 */
#include "app/PlaybackKit/decoding/pcm_stream_decoder.hpp"

#include <algorithm>

namespace quillet::playback {

namespace {

// Expects 8 to 32 bits, as feed() checks; 0 bits would make `width` 0 and the division below fail.
void unpack(std::span<const std::uint8_t> bytes, const PcmHeader& h,
            std::vector<std::int32_t>& out) {
    const int width = (h.bits + 7) / 8;
    // Samples narrower than their bytes sit in the high bits: 20 bits in 3 bytes gives a shift of
    // 4.
    const int shift = 8 * width - h.bits;
    const std::size_t count = bytes.size() / static_cast<std::size_t>(width);
    out.resize(count);
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < count; ++i, p += width) {
        std::uint32_t v = 0;
        for (int b = 0; b < width; ++b) {
            const int index = h.big_endian ? b : width - 1 - b;
            v = (v << 8) | p[index];
        }
        std::int32_t s = 0;
        if (width == 1 && h.unsigned8) {
            s = static_cast<std::int32_t>(v) - 128;
        } else {
            // Moves the sample's sign bit to bit 31 and back to extend it: the 3-byte value
            // 0xFFFFFE becomes -2.
            const int unused = 32 - 8 * width;
            s = static_cast<std::int32_t>(v << unused) >> unused;
        }
        out[i] = s >> shift;
    }
}

}  // namespace

std::optional<double> PcmStreamDecoder::sample_rate() const {
    if (!header_) return std::nullopt;
    return header_->sample_rate;
}

DecodeResult PcmStreamDecoder::feed(std::span<const std::uint8_t> block) {
    // Uses up what is left of the gap before the first sample, which may span several blocks.
    if (header_ && to_skip_ > 0) {
        const auto skipped = std::min<std::size_t>(block.size(), to_skip_);
        to_skip_ -= skipped;
        block = block.subspan(skipped);
    }
    buffer_.insert(buffer_.end(), block.begin(), block.end());
    if (header_) return convert(false);

    const PcmParseResult parsed = parse_pcm_header(buffer_);
    if (const auto* header = std::get_if<PcmHeader>(&parsed)) {
        // Zero channels would give convert() a frame size of 0 to divide by.
        if (header->bits < 8 || header->bits > 32 || header->channels <= 0 ||
            header->sample_rate <= 0) {
            return std::unexpected(DecoderError::unsupported("unsupported PCM format"));
        }
        header_ = *header;
        remaining_ = header->data_size;
        const auto offset = static_cast<std::size_t>(header->data_offset);
        // With 100 bytes buffered and the first sample at 120, all 100 are dropped and 20 are left
        // to skip.
        const auto drop = std::min(buffer_.size(), offset);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
        // An AIFF sound chunk's offset field can place the first sample beyond the bytes in.
        to_skip_ = offset - drop;
        return convert(false);
    }
    if (const auto* refused = std::get_if<PcmUnsupported>(&parsed)) {
        return std::unexpected(DecoderError::unsupported(refused->reason));
    }
    if (buffer_.size() > kMaxHeaderBytes) return std::unexpected(DecoderError::not_ready());
    return std::nullopt;
}

DecodeResult PcmStreamDecoder::finish() {
    return convert(true);
}

std::optional<PcmChunk> PcmStreamDecoder::convert(bool final) {
    if (!header_) return std::nullopt;
    const std::int64_t frame_size = std::int64_t{header_->channels} * ((header_->bits + 7) / 8);
    const std::int64_t usable = std::min<std::int64_t>(std::max<std::int64_t>(remaining_, 0),
                                                       static_cast<std::int64_t>(buffer_.size()));
    // Only whole frames are taken. In 16-bit stereo a frame is 4 bytes, so 10 buffered bytes give
    // 2 frames and the last 2 wait for the next block.
    const std::int64_t frames = usable / frame_size;
    if (frames < 1) {
        // No more bytes will come to complete this partial frame.
        if (final) buffer_.clear();
        return std::nullopt;
    }
    const auto bytes = static_cast<std::size_t>(frames * frame_size);
    PcmChunk chunk;
    chunk.channels = header_->channels;
    unpack(std::span(buffer_).first(bytes), *header_, chunk.samples);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes));
    remaining_ -= static_cast<std::int64_t>(bytes);
    return chunk;
}

}  // namespace quillet::playback
