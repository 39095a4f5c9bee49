#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "server/catalogue/library.hpp"

// What follows a rewrite of music files: the catalogue is brought in line with them.
namespace quillet::tagwriter {

namespace db = catalogue::db;
using catalogue::Library;
using catalogue::TrackFile;

// Makes the next scan read the track's file again, even when the rewrite kept its size and its
// whole-second time. A failure is logged: the rewrite itself stands.
void mark_written(db::Pool& pool, std::int64_t track_id);

// Scans each source once (quick scans). The files were written already, so a failing scan is
// logged and does not undo the answer; the files stay marked for the next scan.
void sources(Library& library, const std::set<std::int64_t>& source_ids);

// The track an undo works on; the failure is the undo's sentence.
std::expected<TrackFile, std::string> undo_target(Library& library, std::int64_t track_id);

// After an undo restored the file: the used backup row of `table` goes and the source is scanned;
// the failure is the undo's sentence.
std::expected<void, std::string> finish_undo(Library& library, const TrackFile& track,
                                             std::int64_t track_id, std::string_view table,
                                             std::int64_t backup_id);

}  // namespace quillet::tagwriter
