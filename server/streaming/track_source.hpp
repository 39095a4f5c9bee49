#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "server/catalogue/track_file.hpp"
#include "server/streaming/stream_source.hpp"

namespace quillet::catalogue {
class Library;
}

namespace quillet::streaming {

// Why a track cannot be streamed: answered as that status with an ErrorBody.
struct StreamError {
    unsigned status = 500;
    std::string text;

    bool operator==(const StreamError&) const = default;
};

// The Content-Type of a catalogue format text ("flac", "wav", "aiff"; anything else is MP4).
std::string_view content_type_for(std::string_view format);

// What to send for a track whose catalogue row is `file`. With `normalise`, FLAC files become a
// bare STREAMINFO header followed by their frames, and ALAC files get their `moov` in front of
// the audio; otherwise the file goes out as it is. The file is opened once and checked to be the
// catalogued one (catalogue::open_track_file); a file that is not is refused with 410 and the
// sentence catalogue::kFileChangedText, and everything sent comes from that one open file. A FLAC
// layout that no longer matches the file's size and time is read again and stored in the track's
// row, which is marked for the next scan to read the changed file's tags.
// Blocks: call it off the network threads.
std::expected<StreamSource, StreamError> source_for_file(catalogue::Library& library,
                                                         std::int64_t id,
                                                         const catalogue::TrackFile& file,
                                                         bool normalise);

}  // namespace quillet::streaming
