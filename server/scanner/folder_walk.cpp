#include "server/scanner/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "core/text/utf8.hpp"
#include "formats/formats.hpp"

namespace quillet::scanner {

namespace {

// Folders are listed by a few threads at once: on a warm cache a walk is all system calls, and
// they run side by side. Each thread has at most one folder open.
constexpr unsigned kMaxWalkers = 8;

// A folder's identity; a folder entered through a link that leads back to one of its ancestors
// has the identity of that ancestor.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct Folder {
    std::string path;
    std::string rel;  // "" for the root, else ending in '/'
    std::vector<FolderId> ancestors;
};

bool pruned(std::string_view name) {
    return !name.empty() && (name.front() == '#' || name.front() == '.' || name.front() == '@');
}

std::int64_t mtime_of(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// Lists one folder: appends its audio files to `files` and returns its subfolders, or nothing
// when it cannot be listed or is one of its own ancestors.
std::optional<std::vector<Folder>> list(const Folder& folder, std::vector<FileEntry>& files) {
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        std::ranges::find(folder.ancestors, FolderId{st.st_dev, st.st_ino}) !=
            folder.ancestors.end()) {
        ::close(fd);
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<FolderId> ancestors = folder.ancestors;
    ancestors.push_back(FolderId{st.st_dev, st.st_ino});
    std::vector<Folder> subfolders;
    int undecodable = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || pruned(name)) continue;
        bool have_stat = false;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
            // A link or an entry of unknown kind: its target decides.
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
            subfolders.push_back(Folder{folder.path + "/" + std::string(name),
                                        folder.rel + std::string(name) + "/", ancestors});
            continue;
        }
        if (!have_stat && ::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        files.push_back(FileEntry{.rel_path = folder.rel + std::string(name),
                                  .size = static_cast<std::uint64_t>(st.st_size),
                                  .mtime = mtime_of(st)});
    }
    ::closedir(dir);
    if (undecodable > 0) {
        log::get("scanner")->warn(
            "skipping names that are not valid UTF-8; rename them to scan them folder={} count={}",
            log::escaped(folder.path), undecodable);
    }
    return subfolders;
}

// The folders still to list, shared by the walking threads. The walk ends when none is queued and
// none is being listed (a folder being listed may still add subfolders).
class FolderQueue {
  public:
    void push(std::vector<Folder> folders) {
        if (folders.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (auto& folder : folders)
                queued_.push_back(std::move(folder));
        }
        wake_.notify_all();
    }

    // The next folder to list, or nothing when the walk is over. `done` ends the caller's
    // previous folder.
    std::optional<Folder> next(bool done) {
        std::unique_lock lock(mutex_);
        if (done) --listing_;
        wake_.wait(lock, [&] { return !queued_.empty() || listing_ == 0; });
        if (queued_.empty()) {
            wake_.notify_all();
            return std::nullopt;
        }
        ++listing_;
        Folder folder = std::move(queued_.front());
        queued_.pop_front();
        return folder;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Folder> queued_;
    std::size_t listing_ = 0;
};

void walk_folders(FolderQueue& queue, std::vector<FileEntry>& files) {
    bool done = false;
    while (auto folder = queue.next(done)) {
        if (auto subfolders = list(*folder, files)) queue.push(std::move(*subfolders));
        done = true;
    }
}

}  // namespace

std::optional<std::vector<FileEntry>> walk(const std::filesystem::path& root) {
    std::vector<FileEntry> files;
    auto top = list(Folder{root.native(), "", {}}, files);
    if (!top) return std::nullopt;

    FolderQueue queue;
    queue.push(std::move(*top));
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWalkers) - 1;
    std::vector<std::vector<FileEntry>> found(helpers);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i) {
        threads.emplace_back([&queue, &out = found[i]] {
            ::pthread_setname_np(::pthread_self(), "scan-walker");
            walk_folders(queue, out);
        });
    }
    walk_folders(queue, files);
    for (auto& thread : threads)
        thread.join();
    for (auto& more : found)
        files.insert(files.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    std::ranges::sort(files, {}, &FileEntry::rel_path);
    return files;
}

}  // namespace quillet::scanner
