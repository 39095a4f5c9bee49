/*
 * Compares a track's newest backup with the file's present metadata and deletes backups that have
 * nothing left to restore. The tag path hashes the metadata head, or replays the backup over it in
 * memory, to class the backup as in the file, spent or foreign. A generic loop drops spent ones
 * until another kind, or none, is newest. Marking an undo as begun is a separate catalogue write.
 */
#include "server/tagwriter/undo_recovery.hpp"

#include "core/hash/blake3.hpp"
#include "core/log/log.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/metadata_write.hpp"

namespace quillet::tagwriter {

namespace {

// True when restoring the backup would leave the file's metadata head byte for byte as it is.
bool holds_backup(const formats::FlacLayout& layout, const catalogue::TagBackup& backup) {
    if (layout.id3_len != 0 || !layout.is_clean()) return false;
    auto blocks = parse_blocks(layout.head, *layout.metadata_end);
    if (!blocks) return false;
    std::optional<std::vector<Bytes>> pictures;
    if (backup.pictures) pictures = unpack_pictures(*backup.pictures);
    // Works on the parsed copy only; the file is untouched. A backup without pictures passes
    // nullopt here, which differs from an empty list.
    edit_for_restore(*blocks, backup.vorbis_block, pictures);
    const auto head = encode_blocks(*blocks);
    return head && *head == layout.head;
}

}  // namespace

catalogue::Result<std::optional<NewestBackup>> drop_spent_backups(catalogue::Library& library,
                                                                  catalogue::BackupKind kind,
                                                                  std::int64_t track_id,
                                                                  const ReadNewest& read_newest) {
    // With backups 7, 8 and 9, where 9 and 8 are spent and 7 is in the file, this deletes 9, then
    // 8, and returns 7. A failed delete must end the loop, or the same row would be read again.
    for (;;) {
        auto newest = read_newest();
        if (!newest || !*newest || (*newest)->state != BackupState::spent) return newest;
        log::get("tagwriter")
            ->info("track {}: removing backup {}, {}", track_id, (*newest)->id,
                   (*newest)->undo_begun ? "taken back by an undo"
                                         : "whose rewrite never reached the file");
        if (auto deleted = catalogue::delete_backup(library, kind, (*newest)->id); !deleted) {
            return std::unexpected(deleted.error());
        }
    }
}

BackupState tag_backup_state(const formats::FlacLayout& layout,
                             const catalogue::TagBackup& backup) {
    // Tested first, so an edit that left the head unchanged counts as in the file, not as spent,
    // and keeps its backup.
    if (backup.written_hash && *backup.written_hash == hash::hex(hash::hash(layout.head))) {
        return BackupState::in_file;
    }
    return holds_backup(layout, backup) ? BackupState::spent : BackupState::foreign;
}

catalogue::Result<std::optional<NewestBackup>> drop_spent_tag_backups(
    catalogue::Library& library, std::int64_t track_id, const formats::FlacLayout& layout,
    std::optional<catalogue::TagBackup>& newest) {
    return drop_spent_backups(
        library, catalogue::BackupKind::tag_edit, track_id,
        [&]() -> catalogue::Result<std::optional<NewestBackup>> {
            auto row = catalogue::newest_tag_backup(library, track_id);
            if (!row) return std::unexpected(row.error());
            // Each pass overwrites the caller's row, so on success it matches the returned backup,
            // or is empty when none remains.
            newest = std::move(*row);
            if (!newest) return std::nullopt;
            return NewestBackup{newest->id, newest->undo_begun, tag_backup_state(layout, *newest)};
        });
}

std::expected<void, std::string> begin_undo(catalogue::Library& library, catalogue::BackupKind kind,
                                            std::int64_t backup_id, std::int64_t track_id,
                                            std::string_view what) {
    auto marked = catalogue::mark_undo_begun(library, kind, backup_id, track_id);
    if (marked) return {};
    log::get("tagwriter")
        ->error("{} refused track={}: cannot record its start: {}", what, track_id,
                marked.error().message);
    return std::unexpected(marked.error().message);
}

}  // namespace quillet::tagwriter
