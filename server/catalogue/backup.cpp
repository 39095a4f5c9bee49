#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "server/catalogue/earlier_backups.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

namespace {

// Flushes a file or folder to disk; best effort, as the copy itself is already complete.
void sync_path(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Reserves a fresh, unpredictable name beside the target for the copy to be written to; the name
// starts with a dot, so it never counts as a backup. VACUUM INTO accepts an empty existing file.
std::expected<std::filesystem::path, std::string> reserve_partial(
    const std::filesystem::path& folder, std::string_view stamp) {
    std::string name =
        (folder / (".library-" + std::string(stamp) + ".db.partial-XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string("backup: ") + std::strerror(errno));
    ::close(fd);
    return std::filesystem::path(name);
}

db::Result<void> copy_database(sqlite::Database& db, const std::filesystem::path& into) {
    auto vacuum = db.prepare("VACUUM INTO ?");
    if (!vacuum) return std::unexpected(vacuum.error());
    // The path's own bytes, so a folder name that is not UTF-8 still names the same file.
    if (auto bound = vacuum->bind(1, std::string_view(into.native())); !bound) return bound;
    return vacuum->run();
}

}  // namespace

std::expected<std::filesystem::path, std::string> Library::backup(
    const std::filesystem::path& folder, std::string_view stamp, std::size_t keep) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error.message());

    const auto target = folder / ("library-" + std::string(stamp) + ".db");
    // The day's earlier backup stays in place until its replacement is complete: the copy goes to
    // a partial file that is then renamed over it.
    auto partial = reserve_partial(folder, stamp);
    if (!partial) return std::unexpected(partial.error());
    {
        auto db = pool_.read();
        auto copied = copy_database(*db, *partial);
        if (!copied) {
            std::filesystem::remove(*partial, error);
            return std::unexpected("backup: " + copied.error().message);
        }
    }
    sync_path(*partial, O_RDONLY);
    std::filesystem::rename(*partial, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(*partial, ignored);
        return std::unexpected("backup: " + error.message());
    }
    sync_path(folder, O_RDONLY | O_DIRECTORY);

    // Only the files directly in the folder: the backups of an earlier catalogue, kept in a folder
    // inside it (keep_earlier_backups), are never pruned.
    std::vector<std::filesystem::path> backups;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (is_backup_name(entry->path().filename().string())) backups.push_back(entry->path());
    }
    if (error) return std::unexpected(error.message());
    std::ranges::sort(backups);
    for (std::size_t i = 0; backups.size() - i > keep; ++i) {
        std::filesystem::remove(backups[i], error);  // a failed delete still counts as removed
    }
    return target;
}

}  // namespace quillet::catalogue
