#include "server/scanner/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "core/io/system_folders.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "core/text/utf8.hpp"
#include "formats/formats.hpp"
#include "server/scanner/rewrite_leftovers.hpp"
#include "server/scanner/usable_processors.hpp"

namespace quillet::scanner {

namespace {

// Folders are listed by a few threads at once: on a warm cache a walk is all system calls, and
// they run side by side. Each thread has at most one folder open.
constexpr unsigned kMaxWalkers = 8;

// Which of several paths to one folder is walked: the one crossing the fewest links, then the
// shallowest, then the first in byte order. The folders are listed in rounds of equal rank, so
// the choice does not depend on which thread lists what first.
struct Rank {
    std::size_t links = 0;
    std::size_t depth = 0;
    auto operator<=>(const Rank&) const = default;
};

struct Folder {
    std::string path;
    std::string rel;  // "" for the root, else ending in '/'
};

struct Subfolder {
    Folder folder;
    bool through_link = false;
};

// What listing one folder found.
struct Listing {
    bool listed = false;
    io::FolderId id;
    std::vector<FileEntry> files;
    std::vector<Subfolder> subfolders;
    std::vector<std::filesystem::path> leftovers;
};

bool pruned(std::string_view name) {
    return !name.empty() && (name.front() == '#' || name.front() == '.' || name.front() == '@');
}

std::int64_t mtime_of(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// The identities of the folders taken so far, and the system folders that are never entered.
// Written only between rounds, read by the listing threads during one.
struct Seen {
    io::SystemFolders system = io::SystemFolders::find();
    std::set<std::pair<dev_t, ino_t>> folders;

    bool contains(const io::FolderId& id) const {
        return folders.contains(std::pair(id.device, id.inode));
    }
};

// Lists one folder: its audio files and its subfolders. Not listed when it cannot be opened, was
// taken already in an earlier round, or is a system folder (the root of the walk excepted).
Listing list(const Folder& folder, const Seen& seen, bool is_root) {
    Listing out;
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return out;
    }
    out.id = io::FolderId::of(st);
    if (seen.contains(out.id)) {
        ::close(fd);
        return out;
    }
    if (!is_root && seen.system.contains(st)) {
        ::close(fd);
        log::get("scanner")->warn(
            "not entering a system folder reached from a music folder path={}",
            log::escaped(folder.path));
        return out;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    out.listed = true;
    int undecodable = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (pruned(name)) {
            if (entry->d_type != DT_DIR && is_rewrite_temp_name(name)) {
                out.leftovers.push_back(folder.path + "/" + std::string(name));
            }
            continue;
        }
        bool have_stat = false;
        bool is_folder = entry->d_type == DT_DIR;
        bool is_link = entry->d_type == DT_LNK;
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
            // A link or an entry of unknown kind: its target decides.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat own {};
                is_link = ::fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(own.st_mode);
            }
            if (::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
            have_stat = true;
            is_folder = S_ISDIR(st.st_mode);
        }
        if (!is_folder && !formats::container_of(std::filesystem::path(name))) continue;
        if (!text::is_valid_utf8(name)) {
            ++undecodable;
            continue;
        }
        if (is_folder) {
            out.subfolders.push_back(Subfolder{
                Folder{folder.path + "/" + std::string(name), folder.rel + std::string(name) + "/"},
                is_link});
            continue;
        }
        if (!have_stat && ::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        out.files.push_back(FileEntry{.rel_path = folder.rel + std::string(name),
                                      .size = static_cast<std::uint64_t>(st.st_size),
                                      .mtime = mtime_of(st)});
    }
    ::closedir(dir);
    if (undecodable > 0) {
        log::get("scanner")->warn(
            "skipping names that are not valid UTF-8; rename them to scan them folder={} count={}",
            log::escaped(folder.path), undecodable);
    }
    return out;
}

// Lists the folders of one round on up to kMaxWalkers threads (the caller's among them), each
// taking the next folder not yet listed; stops taking folders once a stop is requested.
std::vector<Listing> list_round(const std::vector<Folder>& folders, const Seen& seen,
                                const std::stop_token& stop) {
    std::vector<Listing> listings(folders.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < folders.size() && !stop.stop_requested(); i = next++)
            listings[i] = list(folders[i], seen, false);
    };
    const unsigned cores = std::min(usable_processors(), kMaxWalkers);
    const std::size_t helpers = std::min<std::size_t>(cores - 1, folders.size() - 1);
    // An exception never leaves a helper thread: the first one is thrown again here.
    std::mutex failure_mutex;
    std::exception_ptr failure;
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < helpers; ++i) {
        threads.emplace_back([&] {
            ::pthread_setname_np(::pthread_self(), "scan-walker");
            try {
                work();
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        });
    }
    work();
    threads.clear();  // joined before the listings leave
    if (failure) std::rethrow_exception(failure);
    return listings;
}

}  // namespace

std::optional<std::vector<FileEntry>> walk(const std::filesystem::path& root, std::stop_token stop,
                                           std::vector<std::filesystem::path>* leftovers) {
    Seen seen;
    Listing top = list(Folder{root.native(), ""}, seen, true);
    if (!top.listed) return std::nullopt;
    std::vector<FileEntry> files = std::move(top.files);
    const auto keep_leftovers = [leftovers](Listing& listing) {
        if (leftovers) {
            leftovers->insert(leftovers->end(), std::make_move_iterator(listing.leftovers.begin()),
                              std::make_move_iterator(listing.leftovers.end()));
        }
    };
    keep_leftovers(top);
    seen.folders.emplace(top.id.device, top.id.inode);

    std::map<Rank, std::vector<Folder>> pending;
    const auto queue = [&](std::vector<Subfolder>& subfolders, Rank rank) {
        for (auto& sub : subfolders) {
            pending[Rank{rank.links + (sub.through_link ? 1 : 0), rank.depth + 1}].push_back(
                std::move(sub.folder));
        }
    };
    queue(top.subfolders, Rank{});
    while (!pending.empty() && !stop.stop_requested()) {
        auto round = pending.extract(pending.begin());
        const Rank rank = round.key();
        std::vector<Folder>& folders = round.mapped();
        std::ranges::sort(folders, {}, &Folder::rel);
        std::vector<Listing> listings = list_round(folders, seen, stop);
        for (auto& listing : listings) {
            if (!listing.listed || seen.contains(listing.id)) continue;
            seen.folders.emplace(listing.id.device, listing.id.inode);
            files.insert(files.end(), std::make_move_iterator(listing.files.begin()),
                         std::make_move_iterator(listing.files.end()));
            keep_leftovers(listing);
            queue(listing.subfolders, rank);
        }
    }
    std::ranges::sort(files, {}, &FileEntry::rel_path);
    return files;
}

}  // namespace quillet::scanner
