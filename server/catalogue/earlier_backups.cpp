#include "server/catalogue/earlier_backups.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/io/file_descriptor.hpp"
#include "core/text/utf8.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

namespace {

// The backups directly in `folder`; nothing when it cannot be listed.
std::vector<std::filesystem::path> backups_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kind;
        if (is_backup_name(entry->path().filename().native()) && entry->is_regular_file(kind)) {
            found.push_back(entry->path());
        }
    }
    return found;
}

bool missing_or_empty(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error == std::errc::no_such_file_or_directory || (!error && size == 0);
}

// Says that the backups lying directly in the backups folder are copies of a damaged catalogue.
constexpr std::string_view kDamageMark = ".copies-of-a-damaged-catalogue";

bool marked_damaged(const std::filesystem::path& backups) {
    std::error_code error;
    return std::filesystem::exists(backups / kDamageMark, error);
}

// A new folder "{prefix}{stamp}" in `backups`, with a number after the stamp when that name is
// taken.
std::filesystem::path new_folder(const std::filesystem::path& backups, std::string_view prefix,
                                 std::string_view stamp, std::error_code& error) {
    const std::string base = std::string(prefix) + std::string(stamp);
    for (int n = 1;; ++n) {
        auto folder = backups / (n == 1 ? base : base + "-" + std::to_string(n));
        if (std::filesystem::create_directory(folder, error) || error) return folder;
    }
}

// Moves the backups lying directly in `backups` into a new folder "{prefix}{stamp}" inside it,
// out of the pruning's reach. Gives the folder (empty when there was nothing to move) and why the
// move failed, when it did.
std::pair<std::filesystem::path, std::string> move_aside(const std::filesystem::path& backups,
                                                         std::string_view prefix,
                                                         std::string_view stamp) {
    const std::vector<std::filesystem::path> exposed = backups_in(backups);
    if (exposed.empty()) return {};
    std::error_code error;
    const auto folder = new_folder(backups, prefix, stamp, error);
    for (const auto& file : exposed) {
        if (error) break;
        std::filesystem::rename(file, folder / file.filename(), error);
    }
    if (error) return {{}, error.message()};
    return {folder, {}};
}

}  // namespace

bool is_backup_name(std::string_view name) {
    return text::is_valid_utf8(name) && name.starts_with("library-") && name.ends_with(".db");
}

std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& backups) {
    std::vector<std::filesystem::path> found;
    if (!marked_damaged(backups)) found = backups_in(backups);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(backups, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kind;
        if (entry->is_directory(kind) && !entry->is_symlink(kind)) {
            auto inside = backups_in(entry->path());
            found.insert(found.end(), inside.begin(), inside.end());
        }
    }
    if (found.empty()) return std::nullopt;
    // Of two backups of the same day, the one in the folder of the later start.
    return *std::ranges::max_element(found, [](const auto& a, const auto& b) {
        return std::pair(a.filename(), a.parent_path()) < std::pair(b.filename(), b.parent_path());
    });
}

std::optional<EarlierBackups> keep_earlier_backups(const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& backups,
                                                   std::string_view stamp) {
    if (!missing_or_empty(data_folder / kCatalogueFileName)) return std::nullopt;
    EarlierBackups earlier;
    std::tie(earlier.kept_in, earlier.move_error) =
        move_aside(backups, "earlier-catalogue-", stamp);
    // Whatever the files beside it were, the new catalogue's backups are ordinary ones.
    if (earlier.move_error.empty()) forget_damage(backups);
    auto newest = newest_backup(backups);
    if (!newest) return std::nullopt;
    earlier.newest = std::move(*newest);
    return earlier;
}

BackupsBeforeDamage keep_backups_from_before_damage(const std::filesystem::path& backups,
                                                    std::string_view stamp) {
    std::error_code error;
    std::filesystem::create_directories(backups, error);
    // Two checks can find the damage at once (the one at start-up and a night's): the folder's
    // lock lets one move the backups, and the other name them only once they are moved.
    const io::UniqueFileDescriptor folder(
        ::open(backups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.is_open()) ::flock(folder.get(), LOCK_EX);  // released with the descriptor
    if (marked_damaged(backups)) return {};
    BackupsBeforeDamage kept;
    std::tie(kept.kept_in, kept.move_error) = move_aside(backups, "before-damage-", stamp);
    if (!kept.move_error.empty()) return kept;  // unmarked, the next check tries again
    // Without the mark the next night moves that night's copy aside too: a folder more, no loss.
    std::ofstream(backups / kDamageMark)
        << "The library-*.db files in this folder are copies of a catalogue that SQLite's quick "
           "check found damaged; the backups from before are in the before-damage-* folders.\n";
    return kept;
}

void forget_damage(const std::filesystem::path& backups) {
    std::error_code error;
    std::filesystem::remove(backups / kDamageMark, error);
}

}  // namespace quillet::catalogue
