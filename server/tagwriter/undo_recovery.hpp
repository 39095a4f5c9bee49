#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/flac_layout.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/tag_backups.hpp"

// A backup row is written (durably) before its rewrite replaces the file, and an undo marks its
// row (durably) before it puts the row back; so a crash, a kill or a catalogue that refuses the
// last delete can leave rows that the file no longer needs: the row of an edit or repair killed
// before its rename, and the row of an undo that reached its file but could not delete it. The
// file tells them from the rows it still carries, and the undo mark tells which of the two a
// spent row is. Spent rows go before an undo looks for what to take back, and before a new
// rewrite adds its row on top of them.
namespace quillet::tagwriter {

// What the file shows of one backup row.
enum class BackupState {
    in_file,  // the file carries what the row's rewrite wrote: an undo takes the row back
    spent,    // the file holds what the row would put back: nothing left to take back
    foreign,  // neither: another program changed the file since
};

// The newest row of a track as its file shows it.
struct NewestBackup {
    std::int64_t id = 0;
    bool undo_begun = false;
    BackupState state = BackupState::foreign;
};
// Reads the track's newest row and judges it against the file; none when the track has no rows.
using ReadNewest = std::function<catalogue::Result<std::optional<NewestBackup>>()>;

// Deletes the track's newest rows for as long as they are spent, logging each, and returns the
// newest row left (none when no row is left). A failed delete is returned: the file is untouched.
catalogue::Result<std::optional<NewestBackup>> drop_spent_backups(catalogue::Library& library,
                                                                  catalogue::BackupKind kind,
                                                                  std::int64_t track_id,
                                                                  const ReadNewest& read_newest);

// A tag backup against the layout of the file as it is.
BackupState tag_backup_state(const formats::FlacLayout& layout, const catalogue::TagBackup& backup);

// drop_spent_backups for the tag backups of a file whose layout is `layout`; the newest row left
// is in `newest` when it returns without error.
catalogue::Result<std::optional<NewestBackup>> drop_spent_tag_backups(
    catalogue::Library& library, std::int64_t track_id, const formats::FlacLayout& layout,
    std::optional<catalogue::TagBackup>& newest);

// Records durably that an undo of the row begins (catalogue::mark_undo_begun), before the undo
// replaces the file: an undo that cannot record it must not go on. The refusal is logged at ERROR
// as "{what} refused" and its error is the sentence to show.
std::expected<void, std::string> begin_undo(catalogue::Library& library, catalogue::BackupKind kind,
                                            std::int64_t backup_id, std::int64_t track_id,
                                            std::string_view what);

}  // namespace quillet::tagwriter
