#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"

// The catalogue rows of the tag writer: undo backups and the marks that make a rescan re-read a
// written file. Each call holds one connection for one statement.
namespace quillet::catalogue::backups {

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

Result<std::optional<TagBackup>> newest_tag_backup(db::Pool& pool, std::int64_t track_id);
Result<std::optional<Id3Backup>> newest_id3_backup(db::Pool& pool, std::int64_t track_id);
Result<std::int64_t> insert_id3_backup(db::Pool& pool, std::int64_t track_id,
                                       std::string_view rel_path, std::span<const std::uint8_t> id3,
                                       std::string_view written_hash);
// `table` is one of the two fixed backup table names.
Result<void> delete_backup(db::Pool& pool, std::string_view table, std::int64_t id);
// Keeps the track's 20 newest tag backups.
Result<void> prune_tag_backups(db::Pool& pool, std::int64_t track_id);

// The scanner skips files whose size and whole-second time match their row; a rewrite can keep
// both. Setting the row's time to -1, which no file has, makes the next scan read the file again,
// and keeps it so until a scan has read it, even when the rescan right after the write fails.
Result<void> mark_for_reread(db::Pool& pool, std::int64_t track_id);

}  // namespace quillet::catalogue::backups
