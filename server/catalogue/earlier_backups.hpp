#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The backups folder as a whole: which files are backups, which is the newest, and what becomes
// of the backups of a catalogue that went missing.
namespace quillet::catalogue {

// "library-{stamp}.db" in valid UTF-8: the files that Library::backup writes and prunes.
bool is_backup_name(std::string_view name);

// The newest backup, by file name (the stamps are dates), directly in `backups` or in a folder
// directly inside it; none when there is none or the folder cannot be listed.
std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& backups);

// How a user puts a backup in place of the catalogue. The write-ahead log and its index belong to
// the catalogue being replaced: left beside the copy, SQLite would replay them into it.
inline constexpr std::string_view kRestoreSteps =
    "stop the server; remove library.db-wal and library.db-shm; copy the backup over library.db";

// The backups found beside a catalogue that was missing or empty.
struct EarlierBackups {
    std::filesystem::path newest;
    // The folder the backups that the pruning reaches were moved into; empty when there were
    // none (they had been moved aside at an earlier start).
    std::filesystem::path kept_in;
    // Why moving them failed, when it did: they then stay within reach of the pruning.
    std::string move_error;
};

// Run at start-up, before the catalogue is opened. When "library.db" in `data_folder` is missing
// or empty (0 bytes) while `backups` holds backups, a new catalogue is about to replace the one
// they belong to, and the pruning of the new catalogue's daily backups would delete them within a
// week: the backups lying directly in `backups` move into a new folder inside it,
// "earlier-catalogue-{stamp}", where the pruning never looks. Gives what there is to report; none
// when the catalogue is there or there is no backup.
std::optional<EarlierBackups> keep_earlier_backups(const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& backups,
                                                   std::string_view stamp);

}  // namespace quillet::catalogue
