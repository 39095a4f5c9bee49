#include "server/catalogue/earlier_backups.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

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

// A new folder "earlier-catalogue-{stamp}" in `backups`, with a number after the stamp when that
// name is taken.
std::filesystem::path new_folder(const std::filesystem::path& backups, std::string_view stamp,
                                 std::error_code& error) {
    const std::string base = "earlier-catalogue-" + std::string(stamp);
    for (int n = 1;; ++n) {
        auto folder = backups / (n == 1 ? base : base + "-" + std::to_string(n));
        if (std::filesystem::create_directory(folder, error) || error) return folder;
    }
}

}  // namespace

bool is_backup_name(std::string_view name) {
    return text::is_valid_utf8(name) && name.starts_with("library-") && name.ends_with(".db");
}

std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& backups) {
    std::vector<std::filesystem::path> found = backups_in(backups);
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
    const std::vector<std::filesystem::path> exposed = backups_in(backups);
    if (!exposed.empty()) {
        std::error_code error;
        const auto folder = new_folder(backups, stamp, error);
        for (const auto& file : exposed) {
            if (error) break;
            std::filesystem::rename(file, folder / file.filename(), error);
        }
        if (error) {
            earlier.move_error = error.message();
        } else {
            earlier.kept_in = folder;
        }
    }
    auto newest = newest_backup(backups);
    if (!newest) return std::nullopt;
    earlier.newest = std::move(*newest);
    return earlier;
}

}  // namespace quillet::catalogue
