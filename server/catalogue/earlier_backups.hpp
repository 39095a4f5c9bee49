#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The backups folder as a whole: which files are backups, which is the newest, and what becomes
// of the backups of a catalogue that went missing or was found damaged.
namespace quillet::catalogue {

// "library-{stamp}.db" in valid UTF-8: the files that Library::backup writes and prunes.
bool is_backup_name(std::string_view name);

// The newest backup, by file name (the stamps are dates), directly in `backups` or in a folder
// directly inside it; none when there is none or the folder cannot be listed. While `backups` is
// marked as holding copies of a damaged catalogue (keep_backups_from_before_damage), the files
// directly in it are not counted: the newest backup is then one from before the damage.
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

// The backups made before the catalogue was found damaged.
struct BackupsBeforeDamage {
    // The folder they were moved into; empty when none had to move (they were moved on an
    // earlier night, or there were none).
    std::filesystem::path kept_in;
    // Why moving them failed, when it did: they then stay within reach of the pruning.
    std::string move_error;
};

// Run whenever SQLite's quick check finds the catalogue damaged (at start-up, and before each
// nightly backup). The nightly backups go on (a copy of the damaged catalogue still holds what was
// changed since), but their pruning must not cost the backups from before the damage: the first
// time, those lying directly in `backups` move into a new folder inside it,
// "before-damage-{stamp}", where the pruning never looks, and `backups` is marked (a hidden file
// in it) as holding copies of a damaged catalogue from then on, so that later checks neither move
// those copies nor name one of them as the backup to restore. No mark is made when the move
// fails: the next check tries again. Two checks at once (threads or processes) take turns.
BackupsBeforeDamage keep_backups_from_before_damage(const std::filesystem::path& backups,
                                                    std::string_view stamp);

// Run before each nightly backup that finds the catalogue sound (a backup was put back): the
// files directly in `backups` are ordinary backups again.
void forget_damage(const std::filesystem::path& backups);

}  // namespace quillet::catalogue
