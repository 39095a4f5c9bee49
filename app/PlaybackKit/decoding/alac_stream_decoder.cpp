/*
 * Buffers the stream and keeps absolute positions beside it, so atom and packet offsets become
 * buffer indexes by subtracting buffer_start_. feed() runs find_movie() until track_ is set, then
 * decode_ready() on each call. Nothing is dropped from the buffer before the track is known,
 * because packets may lie ahead of the movie atom.
 */
#include "app/PlaybackKit/decoding/alac_stream_decoder.hpp"

#include <algorithm>

#include "core/io/byte_order.hpp"

namespace quillet::playback {

namespace {

constexpr std::string_view kMp4 = "MP4";
constexpr std::string_view kCodec = "FFmpeg ALAC";

int alac_bits(int declared) {
    return declared == 20 || declared == 24 || declared == 32 ? declared : 16;
}

}  // namespace

std::optional<double> AlacStreamDecoder::sample_rate() const {
    if (!track_) return std::nullopt;
    return track_->sample_rate;
}

DecodeResult AlacStreamDecoder::feed(std::span<const std::uint8_t> block) {
    buffer_.insert(buffer_.end(), block.begin(), block.end());
    if (!track_) {
        if (auto failure = find_movie()) return std::unexpected(*failure);
        if (!track_) return std::nullopt;
    }
    return decode_ready();
}

DecodeResult AlacStreamDecoder::finish() {
    if (!track_) return std::nullopt;
    return decode_ready();
}

std::optional<DecoderError> AlacStreamDecoder::find_movie() {
    const std::uint64_t end = buffer_start_ + buffer_.size();
    // A skipped atom can put walk_at_ beyond the buffered end, so that is tested first; the
    // unsigned subtraction would wrap. An empty result means either found or more bytes needed,
    // and the caller tells them apart by track_.
    while (walk_at_ <= end && end - walk_at_ >= 8) {
        const io::View at = std::span(buffer_).subspan(walk_at_ - buffer_start_);
        std::uint64_t size = io::u32be(at, 0);
        std::uint64_t header = 8;
        if (size == 1) {
            if (at.size() < 16) return std::nullopt;
            size = io::u64be(at, 8);
            header = 16;
        }
        if (size == 0) {
            return DecoderError::stream(kMp4, "parse", "no movie atom ahead of open media data");
        }
        // Without this check, a size of 4 would underflow size - header or move the walk into the
        // middle of a header.
        if (size < header) return DecoderError::stream(kMp4, "parse", "damaged atom");
        if (io::starts_with(at, 4, "moov")) {
            // walk_at_ stays on this atom, so the next feed() tries it again with more bytes.
            if (at.size() < size) return std::nullopt;
            auto track = read_alac_track(at.subspan(header, size - header));
            if (!track) return DecoderError::stream(kMp4, "parse", track.error());
            auto codec = AlacCodec::open(track->magic_cookie, track->channels, track->sample_rate);
            if (!codec) return DecoderError::converter(kCodec, codec.error());
            bits_ = alac_bits(track->bits);
            // Set only after the codec has opened, so a set track_ implies a codec_ for
            // decode_ready(). The move comes last because the lines above still read the track.
            track_ = std::move(*track);
            codec_ = std::move(*codec);
            return std::nullopt;
        }
        walk_at_ += size;
    }
    return std::nullopt;
}

DecodeResult AlacStreamDecoder::decode_ready() {
    PcmChunk chunk{{}, track_->channels};
    const std::uint64_t end = buffer_start_ + buffer_.size();
    const auto& packets = track_->packets;
    for (; next_packet_ < packets.size(); ++next_packet_) {
        const Mp4Packet& packet = packets[next_packet_];
        if (packet.offset < buffer_start_) {
            return std::unexpected(
                DecoderError::stream(kMp4, "parse", "packets out of file order"));
        }
        // The packet is incomplete; next_packet_ stays on it for the next call. At finish() such a
        // packet is left undecoded without an error.
        if (packet.offset + packet.size > end) break;
        const auto bytes = std::span(buffer_).subspan(packet.offset - buffer_start_, packet.size);
        if (auto decoded = codec_->decode(bytes, bits_, chunk.samples); !decoded) {
            return std::unexpected(DecoderError::converter(kCodec, decoded.error()));
        }
    }
    // Keep only what the packets still to come need.
    const std::uint64_t keep_from =
        next_packet_ < packets.size() ? std::min(packets[next_packet_].offset, end) : end;
    // When the next packet starts beyond the buffer, keep_from is `end`, not its offset: with
    // bytes 0 to 999 held and a packet at 4000, buffer_start_ becomes 1000, where the next block
    // will begin.
    if (keep_from > buffer_start_) {
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(keep_from - buffer_start_));
        buffer_start_ = keep_from;
    }
    if (chunk.samples.empty()) return std::nullopt;
    return chunk;
}

}  // namespace quillet::playback
