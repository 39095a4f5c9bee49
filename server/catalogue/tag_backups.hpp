#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"

// The catalogue rows of the tag writer: undo backups and the marks that make a rescan re-read a
// written file. Each call holds one connection for one statement; any thread may call them (the
// tag writer does, under the tag-write lock).
namespace quillet::catalogue {

struct TagBackup {
    std::int64_t id = 0;
    std::vector<std::uint8_t> vorbis_block;
    std::optional<std::vector<std::uint8_t>> pictures;
    std::optional<std::string> written_hash;
    bool undo_begun = false;  // see mark_undo_begun
};

struct Id3Backup {
    std::int64_t id = 0;
    std::vector<std::uint8_t> id3;
    std::string written_hash;
    bool undo_begun = false;
};

Result<std::optional<TagBackup>> newest_tag_backup(Library& library, std::int64_t track_id);
Result<std::optional<Id3Backup>> newest_id3_backup(Library& library, std::int64_t track_id);
// Both return the new backup's id. The row is on the disk when they return (the write-ahead log
// is synced for its commit): the rewrite that follows moves the new file in place, and a power cut
// must not leave that file without its undo row.
Result<std::int64_t> save_tag_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path,
                                     std::span<const std::uint8_t> vorbis_block,
                                     const std::optional<std::vector<std::uint8_t>>& pictures,
                                     std::string_view written_hash);
Result<std::int64_t> save_id3_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path, std::span<const std::uint8_t> id3,
                                     std::string_view written_hash);
// Records that an undo of the row has begun and marks its track for a re-read (as
// mark_for_reread), both or neither, on the disk when it returns (as the inserts above): called
// before the undo replaces the file, so that after any crash the row tells whether an undo may
// have taken it back, and the catalogue knows it has not read the file since. An undo that cannot
// record this must not go on.
Result<void> mark_undo_begun(Library& library, BackupKind kind, std::int64_t backup_id,
                             std::int64_t track_id);
Result<void> delete_backup(Library& library, BackupKind kind, std::int64_t id);
// Deletes a row that no edit the file holds needs any more; when the catalogue refuses, the
// failure is logged and the row stays, to be recognised as spent by the file and removed by the
// next rewrite or undo of the track.
void retire_backup(Library& library, BackupKind kind, std::int64_t id);
// Keeps the track's 20 newest tag backups.
Result<void> prune_tag_backups(Library& library, std::int64_t track_id);

// The scanner skips files whose size and whole-second time match their row; a rewrite can keep
// both. Setting the row's time to kMarkedForReread (track_file.hpp), which no file has, makes the
// next scan read the file again, and keeps it so until a scan has read it, even when the rescan
// right after the write fails.
Result<void> mark_for_reread(Library& library, std::int64_t track_id);

}  // namespace quillet::catalogue
