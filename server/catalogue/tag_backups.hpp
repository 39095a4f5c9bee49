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
};

struct Id3Backup {
    std::int64_t id = 0;
    std::vector<std::uint8_t> id3;
    std::string written_hash;
};

// The two kinds of backup, each in a table of its own.
enum class BackupKind { tag_edit, id3_repair };

Result<std::optional<TagBackup>> newest_tag_backup(Library& library, std::int64_t track_id);
Result<std::optional<Id3Backup>> newest_id3_backup(Library& library, std::int64_t track_id);
// Both return the new backup's id.
Result<std::int64_t> save_tag_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path,
                                     std::span<const std::uint8_t> vorbis_block,
                                     const std::optional<std::vector<std::uint8_t>>& pictures,
                                     std::string_view written_hash);
Result<std::int64_t> save_id3_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path, std::span<const std::uint8_t> id3,
                                     std::string_view written_hash);
Result<void> delete_backup(Library& library, BackupKind kind, std::int64_t id);
// Keeps the track's 20 newest tag backups.
Result<void> prune_tag_backups(Library& library, std::int64_t track_id);

// The scanner skips files whose size and whole-second time match their row; a rewrite can keep
// both. Setting the row's time to kMarkedForReread (track_file.hpp), which no file has, makes the
// next scan read the file again, and keeps it so until a scan has read it, even when the rescan
// right after the write fails.
Result<void> mark_for_reread(Library& library, std::int64_t track_id);

}  // namespace quillet::catalogue
