#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet::catalogue {

// The time stored in a track row whose file the next scan must read whatever its size and time
// (no file has it): the file changed after its tags were read. The tag writer marks the files it
// rewrote, streaming the files it found changed.
inline constexpr std::int64_t kMarkedForReread = -1;

// Where one track's file is and the layout the catalogue last stored for it.
struct TrackFile {
    std::filesystem::path path;  // the source root joined with rel_path
    std::string rel_path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // or kMarkedForReread
    std::int64_t audio_offset = 0;
    std::vector<std::uint8_t> stream_info;  // 34 bytes: FLAC STREAMINFO body, zeros otherwise
    bool available = false;                 // marked available and its source online
    std::int64_t source_id = 0;
    std::string format;  // "flac", "alac", "wav" or "aiff"
};

}  // namespace quillet::catalogue
