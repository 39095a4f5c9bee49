#include "server/tagwriter/rescan.hpp"

#include "core/log/log.hpp"
#include "server/tagwriter/backup_rows.hpp"

namespace quillet::tagwriter {

namespace db = catalogue::db;
using catalogue::Library;
using catalogue::TrackFile;

void mark_written(db::Pool& pool, std::int64_t track_id) {
    if (auto marked = catalogue::backups::mark_for_reread(pool, track_id); !marked) {
        log::get("tagwriter")
            ->warn("track {}: cannot mark the rewritten file for the rescan: {}", track_id,
                   marked.error().message);
    }
}

void sources(Library& library, const std::set<std::int64_t>& source_ids) {
    for (auto source_id : source_ids) {
        if (auto scanned = library.scan_source(source_id, false); !scanned) {
            log::get("tagwriter")
                ->error("source {}: the rescan after rewriting its files failed: {}", source_id,
                        scanned.error().message);
        }
    }
}

std::expected<TrackFile, std::string> undo_target(Library& library, std::int64_t track_id) {
    auto file = library.track_file(track_id);
    if (!file) return std::unexpected(file.error().message);
    if (!*file) return std::unexpected("track not found");
    return std::move(**file);
}

std::expected<void, std::string> finish_undo(Library& library, const TrackFile& track,
                                             std::int64_t track_id, std::string_view table,
                                             std::int64_t backup_id) {
    mark_written(library.pool(), track_id);
    if (auto deleted = catalogue::backups::delete_backup(library.pool(), table, backup_id);
        !deleted) {
        return std::unexpected(deleted.error().message);
    }
    if (auto scanned = library.scan_source(track.source_id, false); !scanned) {
        return std::unexpected(scanned.error().message);
    }
    return {};
}

}  // namespace quillet::tagwriter
