#include "server/scanner/scan_plan.hpp"

namespace quillet::scanner {

ScanPlan plan_scan(const std::vector<FileEntry>& files,
                   const std::vector<catalogue::StoredFile>& stored, bool full,
                   std::optional<std::int64_t> unsettled_from) {
    ScanPlan plan;
    auto file = files.begin();
    auto row = stored.begin();
    const auto read = [&](const FileEntry& entry, std::optional<std::int64_t> id) {
        plan.to_read.push_back(entry);
        plan.stored_ids.push_back(id);
    };
    while (file != files.end() || row != stored.end()) {
        if (row == stored.end() || (file != files.end() && file->rel_path < row->rel_path)) {
            read(*file++, std::nullopt);
        } else if (file == files.end() || row->rel_path < file->rel_path) {
            plan.move_candidates.insert(row->id);
            if (row->available) plan.vanished.push_back(row->id);
            ++row;
        } else {
            const bool unsettled = unsettled_from && row->mtime >= *unsettled_from;
            if (full || unsettled || row->size != static_cast<std::int64_t>(file->size) ||
                row->mtime != file->mtime) {
                read(*file, row->id);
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
