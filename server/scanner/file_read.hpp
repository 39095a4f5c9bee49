#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "server/catalogue/scanned_file.hpp"
#include "server/scanner/folder_walk.hpp"
#include "server/scanner/scan_artwork.hpp"

namespace quillet::scanner {

// Reads one walked file below `root`: stream properties, audio identity, tags, and the track's
// artwork (an embedded picture first, else the folder's cover file). A file that cannot be opened
// or whose structure is not valid yields nothing: it is logged as "cannot read FLAC" and counted
// in `failed`; so is a file whose reading throws. Any thread; the artwork cache and the counter
// are shared by the scan's readers.
std::optional<catalogue::ScannedFile> parse_file(const std::filesystem::path& root,
                                                 ScanArtwork& artwork,
                                                 std::atomic<std::int64_t>& failed,
                                                 const FileEntry& file);

}  // namespace quillet::scanner
