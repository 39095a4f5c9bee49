#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/catalogue/scanned_file.hpp"
#include "server/scanner/folder_walk.hpp"

namespace quillet::scanner {

// What a scan must do, decided from the walk and the stored rows alone (no file is opened).
struct ScanPlan {
    // Available rows whose file the walk did not find: unavailable after the scan unless their
    // file turns up under another path.
    std::vector<std::int64_t> vanished;
    // Rows whose file the walk did not find, available or not. A row whose path was walked is
    // never one, even when it was unavailable: its file is back where it was, so a copy of the
    // same audio elsewhere is a new track and not that file moved.
    std::unordered_set<std::int64_t> move_candidates;
    // New files, files whose size or time differs from their row, and files whose stored time
    // is not older than `unsettled_from` (every file when full), in walk order; beside each, the id
    // of the row stored under its path, if there is one.
    std::vector<FileEntry> to_read;
    std::vector<std::optional<std::int64_t>> stored_ids;
    // Unavailable rows whose file is back unchanged.
    std::vector<std::int64_t> reappeared;
};

// Both lists must be sorted by rel_path in byte order (paths compared byte for byte, so paths that
// differ only in letter case are different paths). Times are whole seconds, so a file rewritten
// at its old size within the second its scan read it looks unchanged: a row whose time is from
// `unsettled_from` on (Library::unsettled_from) is read again.
ScanPlan plan_scan(const std::vector<FileEntry>& files,
                   const std::vector<catalogue::StoredFile>& stored, bool full,
                   std::optional<std::int64_t> unsettled_from = std::nullopt);

}  // namespace quillet::scanner
