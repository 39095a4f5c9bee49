#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/PlaybackKit/decoding/byte_stream.hpp"
#include "app/PlaybackKit/decoding/decoder_error.hpp"

// Where to start reading a FLAC stream to play it from a given sample: the 42 header bytes, an
// estimated byte position, then a search for the first real frame around it (backing off by
// 256 KiB, then by ever larger steps, while the frame found lies after the target). A stream
// whose STREAMINFO states no total cannot be estimated: it is read from its start and the frames
// before the target are dropped. Runs on the feeder thread.
namespace quillet::playback {

// Opens a byte stream of the track (start, inclusive end, buffer limit); the caller keeps track
// of every stream it opens, so that ending the run cancels them.
using StreamOpener = std::function<std::shared_ptr<ByteStream>(
    std::int64_t start, std::optional<std::int64_t> end, std::size_t max_buffered)>;

struct FlacSeekStart {
    // Read on from here after `pending`; none when the target lies at or past the end of the
    // stream, which then has nothing left to decode.
    std::shared_ptr<ByteStream> stream;
    std::vector<ByteStream::Block> pending;  // give these to the decoder first
    std::int64_t first_sample = 0;           // the target
    std::int64_t skip = 0;                   // frames to drop from the front of the decoded audio
};

using SeekFailure = std::variant<StreamError, DecoderError>;

// `wanted` is asked before each block; false ends the search with `cancelled`.
std::expected<FlacSeekStart, SeekFailure> seek_flac(const StreamOpener& open,
                                                    std::int64_t target_sample,
                                                    const std::function<bool()>& wanted);

}  // namespace quillet::playback
