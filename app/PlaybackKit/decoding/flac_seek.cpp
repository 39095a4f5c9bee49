/*
 * Turns a target sample into an open stream, the bytes to decode first and a count of frames to
 * drop. The header bytes are read first, as they give the totals for a byte estimate. The search
 * then opens a stream somewhat before the estimate, gathers bytes until a frame is confirmed, and
 * starts over farther back while that frame lies after the target. The stream that succeeds is
 * handed over still open, so reading goes on right behind the pending bytes.
 */
#include "app/PlaybackKit/decoding/flac_seek.hpp"

#include <algorithm>

#include "app/PlaybackKit/decoding/flac_frame_sync.hpp"

namespace quillet::playback {

namespace {

constexpr std::int64_t kHeaderBytes = 42;
constexpr std::int64_t kBackOff = 256 * 1024;
// Bytes gathered before the first search, since a frame counts only when its successor is in the
// buffer too.
constexpr std::size_t kLookAfter = 128 * 1024;

using Block = ByteStream::Block;

// Joins the blocks of a short stream until `next` returns an empty optional, which marks the end;
// an error discards what was read.
std::expected<Block, SeekFailure> read_all(ByteStream& stream,
                                           const std::function<bool()>& wanted) {
    Block all;
    while (true) {
        if (!wanted()) return std::unexpected(StreamError::cancelled());
        auto block = stream.next();
        if (!block) return std::unexpected(block.error());
        if (!*block) return all;
        all.insert(all.end(), (*block)->begin(), (*block)->end());
    }
}

}  // namespace

std::expected<FlacSeekStart, SeekFailure> seek_flac(const StreamOpener& open,
                                                    std::int64_t target_sample,
                                                    const std::function<bool()>& wanted) {
    // The end is inclusive, so the 42 bytes are 0 to 41.
    auto header_stream = open(0, kHeaderBytes - 1, ByteStream::kWindow);
    auto header = read_all(*header_stream, wanted);
    if (!header) return std::unexpected(header.error());
    const auto info = FlacStreamInfo::from_header(*header);
    const auto total = header_stream->total_length();
    if (!info || !total) return std::unexpected(DecoderError::not_ready());

    // Past the last sample there is nothing to find, and estimated from there the search would
    // ask for bytes past the end of the file.
    if (info->total_samples > 0 && target_sample >= info->total_samples) {
        return FlacSeekStart{nullptr, {}, target_sample, 0};
    }
    if (info->total_samples == 0) {
        // Nothing to estimate a position from: decode from the start, drop what comes before.
        return FlacSeekStart{
            open(0, std::nullopt, ByteStream::kWholeFile), {}, target_sample, target_sample};
    }

    // The header as a seek feeds it: STREAMINFO marked as the last metadata block.
    Block head(header->begin(), header->begin() + kHeaderBytes);
    // The top bit of byte 4 is the last-block flag. Without it a decoder would expect more
    // metadata where the frames now begin.
    head[4] |= 0x80;

    const double fraction = static_cast<double>(target_sample) /
                            static_cast<double>(std::max<std::int64_t>(1, info->total_samples));
    // Assumes that bytes grow evenly with samples: halfway through a file of 10000042 bytes gives
    // 5000042, and the search starts 262144 bytes earlier, at 4737898.
    const auto estimate =
        static_cast<std::int64_t>(static_cast<double>(*total - kHeaderBytes) * fraction) +
        kHeaderBytes;
    const std::int64_t target = std::max(kHeaderBytes, estimate);
    std::int64_t start = estimate < kHeaderBytes + kBackOff ? kHeaderBytes : estimate - kBackOff;

    while (true) {
        auto stream = open(start, std::nullopt, ByteStream::kWindow);
        Block buffer;
        std::optional<FlacFramePosition> frame;
        bool ended = false;
        while (!frame) {
            if (!wanted()) return std::unexpected(StreamError::cancelled());
            auto block = stream->next();
            if (!block) return std::unexpected(block.error());
            if (!*block) {
                ended = true;
                break;
            }
            buffer.insert(buffer.end(), (*block)->begin(), (*block)->end());
            if (buffer.size() >= kLookAfter) frame = find_flac_frame(buffer, *info);
        }
        // The stream ended, perhaps before 128 KiB were gathered, so what is there gets one last
        // search.
        if (ended) frame = find_flac_frame(buffer, *info);
        if (!frame) return std::unexpected(DecoderError::not_ready());

        // A frame at or before the target will do, as the surplus is dropped after decoding: for
        // target 100000 and a frame at 98304, `skip` is 1696.
        if (frame->sample <= target_sample) {
            FlacSeekStart found{
                std::move(stream), {std::move(head)}, target_sample, target_sample - frame->sample};
            // Bytes ahead of the frame are cut off, so the decoder sees the header followed
            // directly by a frame start.
            found.pending.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(frame->offset),
                                       buffer.end());
            return found;
        }
        stream->cancel();
        // The search already began right after the header, so there is nothing earlier to try;
        // this also ends the loop.
        if (start < kHeaderBytes + 1) return std::unexpected(DecoderError::not_ready());
        // The distance to the estimate doubles each round: 256 KiB, 512 KiB, 1 MiB, and so on,
        // stopping at the header.
        const std::int64_t step = target - start <= kBackOff ? kBackOff : target - start;
        start = std::max(kHeaderBytes, start - step);
    }
}

}  // namespace quillet::playback
