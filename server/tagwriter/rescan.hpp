#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/track.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/tag_backups.hpp"
#include "server/tagwriter/write_error.hpp"

// What follows a rewrite of music files: the catalogue is brought in line with them.
namespace quillet::tagwriter {

// Makes the next scan read the track's file again, even when the rewrite kept its size and its
// whole-second time. A failure is logged: the rewrite itself stands.
void mark_written(catalogue::Library& library, std::int64_t track_id);

// Scans each source once (quick scans). The files were written already, so a failing scan is
// logged and does not undo the answer; the files stay marked for the next scan.
void sources(catalogue::Library& library, const std::set<std::int64_t>& source_ids);

// The track an undo works on; the failure is the undo's sentence.
std::expected<catalogue::TrackFile, std::string> undo_target(catalogue::Library& library,
                                                             std::int64_t track_id);

// After an undo restored the file: the undo has happened, whatever the catalogue says now. The
// used backup row goes (or stays, marked as undone, when the catalogue refuses) and the source is
// scanned (or the file stays marked for the next scan); failures are logged.
void finish_undo(catalogue::Library& library, const catalogue::TrackFile& track,
                 catalogue::BackupKind kind, std::int64_t backup_id);

// The track as its rewritten file now reads: the catalogue's record, or, while the catalogue has
// not read the file since the rewrite (its rescan failed, as on a full data disk), the record the
// next scan will make of it (scanner::track_as_read). None when there is no such track.
catalogue::Result<std::optional<model::Track>> track_after_rewrite(catalogue::Library& library,
                                                                   std::int64_t track_id);

// Logs a rewrite of a music file that failed: at ERROR when the disk or the catalogue failed
// (a full or failing disk), at WARN when the file or its folder refused it.
void log_rewrite_failure(std::string_view what, const catalogue::TrackFile& track,
                         std::int64_t track_id, const WriteError& error);

}  // namespace quillet::tagwriter
