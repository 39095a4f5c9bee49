#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/io/file_descriptor.hpp"
#include "server/catalogue/track_file.hpp"

// Whether the file at a track's path is still the file the catalogue knows. A catalogued file
// can be swapped for a link to something else between two scans (or a failed read can leave its
// row standing), so everything that reads or rewrites a track's file checks the descriptor it
// opened, and uses that same descriptor, before it hands out or rewrites a byte.
namespace quillet::catalogue {

// The sentence of a refused file: it is no longer the catalogued one.
inline constexpr std::string_view kFileChangedText =
    "the file changed since the last scan; rescan the library";

// A regular file with the signature of the track's format. Its size and time may differ from the
// stored ones (another program rewrote its tags): callers read what they need from the file as it
// now is. The error says what did not fit, for the log.
std::expected<void, std::string> check_track_file(io::FileDescriptor file, const TrackFile& track);

struct TrackFileRefusal {
    enum class Kind { missing, changed };
    Kind kind = Kind::missing;
    std::string reason;  // the system's text, or what did not fit
};

// Opens the track's file read-only (without waiting on a FIFO) and checks it. `missing` when it
// cannot be opened; `changed` when the check fails, which is logged.
std::expected<io::UniqueFileDescriptor, TrackFileRefusal> open_track_file(const TrackFile& track);

}  // namespace quillet::catalogue
