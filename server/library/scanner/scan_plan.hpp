#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/library/scanner/folder_walk.hpp"

namespace quillet::library::scan {

// A stored track row of the scanned source, as the change test needs it.
struct Existing {
    std::int64_t id = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool available = false;
};

// The stored rows of one source by rel_path, compared byte for byte.
using ExistingTracks = std::unordered_map<std::string, Existing>;

// What a scan must do, decided from the walk and the stored rows alone (no file is opened).
struct ScanPlan {
    // Available rows whose file the walk did not find: unavailable after the scan unless their
    // file turns up under another path.
    std::vector<std::int64_t> vanished;
    // Rows whose file the walk did not find, available or not. A row whose path was walked is
    // never one, even when it was unavailable: its file is back where it was, so a copy of the
    // same audio elsewhere is a new track and not that file moved.
    std::unordered_set<std::int64_t> move_candidates;
    // New files, and files whose size or time differs from their row (every file when full).
    std::vector<FileEntry> to_read;
    // Unavailable rows whose file is back unchanged.
    std::vector<std::int64_t> reappeared;
};

ScanPlan plan_scan(const std::vector<FileEntry>& files, const ExistingTracks& existing, bool full);

}  // namespace quillet::library::scan
