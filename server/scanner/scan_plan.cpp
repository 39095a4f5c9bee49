/*
 * Merges walked files and stored rows in one pass, advancing whichever side has the smaller path.
 * A path on one side only is new or gone; one on both sides is judged by size, time and the rules.
 */
#include "server/scanner/scan_plan.hpp"

namespace quillet::scanner {

ScanPlan plan_scan(const std::vector<FileEntry>& files,
                   const std::vector<catalogue::StoredFile>& stored, const PlanRules& rules) {
    ScanPlan plan;
    auto file = files.begin();
    auto row = stored.begin();
    // Keeps the three vectors the same length, as the scan looks up id and recheck flag by the
    // file's index.
    const auto read = [&](const FileEntry& entry, std::optional<std::int64_t> id, bool recheck) {
        plan.to_read.push_back(entry);
        plan.stored_ids.push_back(id);
        plan.rechecks.push_back(recheck);
    };
    while (file != files.end() || row != stored.end()) {
        if (row == stored.end() || (file != files.end() && file->rel_path < row->rel_path)) {
            read(*file++, std::nullopt, false);
        } else if (file == files.end() || row->rel_path < file->rel_path) {
            plan.move_candidates.insert(row->id);
            if (row->available) plan.vanished.push_back(row->id);
            ++row;
        } else {
            const bool changed =
                row->size != static_cast<std::int64_t>(file->size) || row->mtime != file->mtime;
            const bool recheck = (rules.unsettled && rules.unsettled->contains(row->mtime)) ||
                                 (rules.retry_waiting_covers && row->cover_waiting);
            // An unavailable row that is read anyway stays out of reappeared; otherwise the scan
            // would count it as updated twice.
            if (rules.full || changed || recheck) {
                read(*file, row->id, !rules.full && !changed);
            } else if (!row->available) {
                plan.reappeared.push_back(row->id);
            }
            ++file;
            ++row;
        }
    }
    return plan;
}

}  // namespace quillet::scanner
