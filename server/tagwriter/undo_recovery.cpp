#include "server/tagwriter/undo_recovery.hpp"

#include "core/hash/blake3.hpp"
#include "core/log/log.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/metadata_write.hpp"

namespace quillet::tagwriter {

bool holds_backup(const formats::FlacLayout& layout, const catalogue::TagBackup& backup) {
    if (layout.id3_len != 0 || !layout.is_clean()) return false;
    auto blocks = parse_blocks(layout.head, *layout.metadata_end);
    if (!blocks) return false;
    std::optional<std::vector<Bytes>> pictures;
    if (backup.pictures) pictures = unpack_pictures(*backup.pictures);
    edit_for_restore(*blocks, backup.vorbis_block, pictures);
    const auto head = encode_blocks(*blocks);
    return head && *head == layout.head;
}

bool is_left_over(const formats::FlacLayout& layout, const catalogue::TagBackup& backup) {
    if (backup.written_hash && *backup.written_hash == hash::hex(hash::hash(layout.head))) {
        return false;
    }
    return holds_backup(layout, backup);
}

catalogue::Result<bool> drop_left_over_backups(catalogue::Library& library, std::int64_t track_id,
                                               const formats::FlacLayout& layout) {
    bool dropped = false;
    for (;;) {
        auto newest = catalogue::newest_tag_backup(library, track_id);
        if (!newest) return std::unexpected(newest.error());
        if (!*newest || !is_left_over(layout, **newest)) return dropped;
        log::get("tagwriter")
            ->info("track {}: removing backup {} left by an interrupted undo or edit", track_id,
                   (*newest)->id);
        auto deleted =
            catalogue::delete_backup(library, catalogue::BackupKind::tag_edit, (*newest)->id);
        if (!deleted) return std::unexpected(deleted.error());
        dropped = true;
    }
}

}  // namespace quillet::tagwriter
