#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/catalogue/scan_rows.hpp"
#include "server/catalogue/scanned_file.hpp"
#include "server/scanner/folder_walk.hpp"

namespace quillet::scanner {

// What decides, beside size and time, which files a scan reads.
struct PlanRules {
    // Every file.
    bool full = false;
    // Times are whole seconds, so a file rewritten at its old size within the second its scan
    // read it looks unchanged: a row whose time lies within the last scan's times is read again.
    std::optional<catalogue::UnsettledTimes> unsettled;
    // Rows whose cover waits for a library are read again (it is installed now).
    bool retry_waiting_covers = false;
};

// What a scan must do, decided from the walk and the stored rows alone (no file is opened).
struct ScanPlan {
    // Available rows whose file the walk did not find: unavailable after the scan unless their
    // file turns up under another path.
    std::vector<std::int64_t> vanished;
    // Rows whose file the walk did not find, available or not. A row whose path was walked is
    // never one, even when it was unavailable: its file is back where it was, so a copy of the
    // same audio elsewhere is a new track and not that file moved.
    std::unordered_set<std::int64_t> move_candidates;
    // New files, files whose size or time differs from their row, and files that the rules read
    // again (every file when full), in walk order; beside each, the id of the row stored under
    // its path, if there is one, and whether the file is read only because the rules say so
    // (its size and time match its row; a full scan is not that): such a file whose row comes
    // out the same counts as unchanged.
    std::vector<FileEntry> to_read;
    std::vector<std::optional<std::int64_t>> stored_ids;
    std::vector<bool> rechecks;
    // Unavailable rows whose file is back unchanged.
    std::vector<std::int64_t> reappeared;
};

// Both lists must be sorted by rel_path in byte order (paths compared byte for byte, so paths that
// differ only in letter case are different paths).
ScanPlan plan_scan(const std::vector<FileEntry>& files,
                   const std::vector<catalogue::StoredFile>& stored, const PlanRules& rules);

}  // namespace quillet::scanner
