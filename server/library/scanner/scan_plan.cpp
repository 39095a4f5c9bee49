/*
 * Compares the walked files with the stored rows by path and sorts them into files to read and
 * rows that reappeared, vanished or may have moved.
 */
#include "server/library/scanner/scan_plan.hpp"

#include <string_view>

namespace quillet::library::scan {

ScanPlan plan_scan(const std::vector<FileEntry>& files, const ExistingTracks& existing, bool full) {
    ScanPlan plan;
    // Views into the paths of `files`, which outlives the set, so no path is copied.
    std::unordered_set<std::string_view> seen;
    seen.reserve(files.size());
    for (const auto& file : files) {
        seen.insert(file.rel_path);
        const auto stored = existing.find(file.rel_path);
        if (stored == existing.end()) {
            plan.to_read.push_back(file);
            continue;
        }
        const Existing& row = stored->second;
        // Any difference counts, even an older time.
        if (full || row.size != static_cast<std::int64_t>(file.size) || row.mtime != file.mtime) {
            plan.to_read.push_back(file);
        } else if (!row.available) {
            plan.reappeared.push_back(row.id);
        }
    }
    for (const auto& [rel_path, row] : existing) {
        if (seen.contains(rel_path)) continue;
        plan.move_candidates.insert(row.id);
        // A row already unavailable stays a move candidate but has not newly vanished.
        if (row.available) plan.vanished.push_back(row.id);
    }
    return plan;
}

}  // namespace quillet::library::scan
