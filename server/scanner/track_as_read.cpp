/*
 * Looks up a track's file in the catalogue, stats and parses that file, and lets the catalogue
 * turn the parse into a record. Catalogue failures are passed on as errors, while an unknown
 * track, a failed stat or a failed parse gives an empty optional.
 */
#include "server/scanner/track_as_read.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "server/catalogue/scan_rows.hpp"
#include "server/catalogue/track_as_written.hpp"
#include "server/scanner/file_read.hpp"

namespace quillet::scanner {

catalogue::Result<std::optional<model::Track>> track_as_read(catalogue::Library& library,
                                                             std::int64_t track_id) {
    auto found = library.track_file(track_id);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    const catalogue::TrackFile& track = **found;
    auto root = catalogue::source_root(library, track.source_id);
    if (!root) return std::unexpected(root.error());
    struct stat st {};
    if (::stat(track.path.c_str(), &st) != 0) return std::nullopt;
    // Size and time come from the stat just made, not from the catalogue; a time before 1970
    // becomes 0.
    const FileEntry entry{track.rel_path, static_cast<std::uint64_t>(st.st_size),
                          std::max<std::int64_t>(0, st.st_mtim.tv_sec)};
    ScanArtwork artwork(library.artwork_store());
    std::atomic<std::int64_t> failed{0};
    auto parsed = parse_file(*root, artwork, failed, entry);
    if (!parsed) return std::nullopt;
    return catalogue::track_as_written(library, track.source_id, track_id, *parsed);
}

}  // namespace quillet::scanner
