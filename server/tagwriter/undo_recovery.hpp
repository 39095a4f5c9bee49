#pragma once

#include <cstdint>

#include "formats/flac_layout.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/tag_backups.hpp"

// An undo killed after its rename leaves the file restored and its backup row in place, holding
// the hash of the edited head, which the file no longer has; an edit killed after saving its row
// and before its rename leaves the same kind of row over the unchanged file. In both cases the
// file already holds what restoring the row would write. Recognising that lets the row go, so that
// the older backups behind it stay reachable.
namespace quillet::tagwriter {

// True when restoring the backup would leave the file's metadata head byte for byte as it is.
bool holds_backup(const formats::FlacLayout& layout, const catalogue::TagBackup& backup);

// True when the backup's written hash is not the file's head but the file already holds the
// backup: the row is left over from an interrupted undo or edit.
bool is_left_over(const formats::FlacLayout& layout, const catalogue::TagBackup& backup);

// Removes the track's newest backup rows for as long as they are left over, so that the next undo
// reaches the backup of the edit that the file really holds, and a new edit's row does not hide
// a dead one. True when it removed any (an undo then counts as finishing the interrupted one).
catalogue::Result<bool> drop_left_over_backups(catalogue::Library& library, std::int64_t track_id,
                                               const formats::FlacLayout& layout);

}  // namespace quillet::tagwriter
