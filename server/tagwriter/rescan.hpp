#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>

#include "server/catalogue/library.hpp"
#include "server/catalogue/tag_backups.hpp"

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

// After an undo restored the file: the used backup row of that kind goes and the source is
// scanned; the failure is the undo's sentence.
std::expected<void, std::string> finish_undo(catalogue::Library& library,
                                             const catalogue::TrackFile& track,
                                             std::int64_t track_id, catalogue::BackupKind kind,
                                             std::int64_t backup_id);

}  // namespace quillet::tagwriter
