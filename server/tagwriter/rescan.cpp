/*
 * Brings the catalogue back in step after music files were rewritten, and logs the rewrites that
 * failed. A rewritten track is marked first and its source scanned after that; the later lookup
 * trusts the catalogue's record unless the mark is still there. Marking and scanning errors end in
 * the log and never reach the caller, so a mark left in place is what hands unfinished work to a
 * later scan.
 */
#include "server/tagwriter/rescan.hpp"

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/scanner/source_scan.hpp"
#include "server/scanner/track_as_read.hpp"

namespace quillet::tagwriter {

void mark_written(catalogue::Library& library, std::int64_t track_id) {
    if (auto marked = catalogue::mark_for_reread(library, track_id); !marked) {
        log::get("tagwriter")
            ->warn("track {}: cannot mark the rewritten file for the rescan: {}", track_id,
                   marked.error().message);
    }
}

void sources(catalogue::Library& library, const std::set<std::int64_t>& source_ids) {
    // A source that fails to scan does not stop the loop, so the remaining ones still get their
    // turn.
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
    // The outer result holds a catalogue error, the inner optional a missing row; both become
    // plain text here.
    if (!*file) return std::unexpected("track not found");
    return std::move(**file);
}

void finish_undo(catalogue::Library& library, const catalogue::TrackFile& track,
                 catalogue::BackupKind kind, std::int64_t backup_id) {
    catalogue::retire_backup(library, kind, backup_id);
    sources(library, {track.source_id});
}

catalogue::Result<std::optional<model::Track>> track_after_rewrite(catalogue::Library& library,
                                                                   std::int64_t track_id) {
    auto file = library.track_file(track_id);
    if (!file) return std::unexpected(file.error());
    // The mark sits in the mtime field, so finding it there means no scan has replaced the row's
    // time since the rewrite.
    if (*file && (*file)->mtime == catalogue::kMarkedForReread) {
        auto read = scanner::track_as_read(library, track_id);
        // An error and an empty result both fall through to the catalogue's record, which may
        // still hold the tags from before the rewrite.
        if (read && *read) return read;
        log::get("tagwriter")
            ->warn(
                "track {}: the catalogue has not read the rewritten file, nor could the answer: "
                "{}",
                track_id, read ? "the file cannot be read" : read.error().message);
    }
    return library.track(track_id);
}

void log_rewrite_failure(std::string_view what, const catalogue::TrackFile& track,
                         std::int64_t track_id, const WriteError& error) {
    // Any error kind not listed here is logged as a warning.
    const bool failed = error.is<WriteError::Io>() || error.is<WriteError::NotVerified>() ||
                        error.is<WriteError::Backup>();
    log::get("tagwriter")
        ->log(failed ? spdlog::level::err : spdlog::level::warn,
              "{} failed track={} path={} error={}", what, track_id,
              log::escaped(track.path.native()), error.message());
}

}  // namespace quillet::tagwriter
