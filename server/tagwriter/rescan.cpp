#include "server/tagwriter/rescan.hpp"

#include "core/log/log.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::tagwriter {

void mark_written(catalogue::Library& library, std::int64_t track_id) {
    if (auto marked = catalogue::mark_for_reread(library, track_id); !marked) {
        log::get("tagwriter")
            ->warn("track {}: cannot mark the rewritten file for the rescan: {}", track_id,
                   marked.error().message);
    }
}

void sources(catalogue::Library& library, const std::set<std::int64_t>& source_ids) {
    for (auto source_id : source_ids) {
        if (auto scanned = scanner::scan_source(library, source_id, false); !scanned) {
            log::get("tagwriter")
                ->error("source {}: the rescan after rewriting its files failed: {}", source_id,
                        scanned.error().message);
        }
    }
}

std::expected<catalogue::TrackFile, std::string> undo_target(catalogue::Library& library,
                                                             std::int64_t track_id) {
    auto file = library.track_file(track_id);
    if (!file) return std::unexpected(file.error().message);
    if (!*file) return std::unexpected("track not found");
    return std::move(**file);
}

std::expected<void, std::string> finish_undo(catalogue::Library& library,
                                             const catalogue::TrackFile& track,
                                             std::int64_t track_id, catalogue::BackupKind kind,
                                             std::int64_t backup_id) {
    mark_written(library, track_id);
    if (auto deleted = catalogue::delete_backup(library, kind, backup_id); !deleted) {
        return std::unexpected(deleted.error().message);
    }
    if (auto scanned = scanner::scan_source(library, track.source_id, false); !scanned) {
        return std::unexpected(scanned.error().message);
    }
    return {};
}

}  // namespace quillet::tagwriter
