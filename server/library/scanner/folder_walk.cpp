/*
 * Lists the audio files below a root folder, with size and time, by walking the tree depth first.
 * Walker::folder opens a folder, checks that it is not one of its own ancestors, lets list()
 * collect its files and subfolder names, and then calls itself for each subfolder. Only a root
 * that cannot be listed makes the whole walk fail. Paths are built relative to the root, and the
 * result is sorted at the end because directory order is arbitrary.
 */
#include "server/library/scanner/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "server/core/log/log.hpp"
#include "server/core/text/utf8.hpp"
#include "server/library/formats.hpp"

namespace quillet::library::scan {

namespace {

// A folder's identity; a folder entered through a link that leads back to one of its ancestors
// has the identity of that ancestor.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

bool pruned(std::string_view name) {
    return !name.empty() && (name.front() == '#' || name.front() == '.' || name.front() == '@');
}

// Whole seconds since 1970; an earlier time counts as 0.
std::int64_t mtime_of(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

class Walker {
  public:
    // False when the folder cannot be listed at all.
    bool folder(const std::string& path, const std::string& rel) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return false;
        }
        const FolderId id{st.st_dev, st.st_ino};
        // Without this check a link to a parent folder would recurse without end. Only ancestors
        // are compared, so a folder linked from two separate places is listed under both paths.
        if (std::ranges::find(ancestors_, id) != ancestors_.end()) {
            ::close(fd);
            return true;
        }
        // On success the stream owns the descriptor and closedir() closes it; only after a failure
        // must it be closed by hand.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        // The folder is read and closed before any subfolder is opened.
        auto subfolders = list(dir, rel, path);
        ::closedir(dir);

        ancestors_.push_back(id);
        // The result is ignored: a subfolder that cannot be opened adds no files, and the walk
        // goes on with its siblings.
        for (const auto& name : subfolders)
            folder(path + "/" + name, rel + name + "/");
        ancestors_.pop_back();
        return true;
    }

    std::vector<FileEntry> take() { return std::move(files_); }

  private:
    // Adds the folder's audio files and returns the names of its subfolders.
    std::vector<std::string> list(DIR* dir, const std::string& rel, const std::string& path) {
        const int fd = ::dirfd(dir);
        std::vector<std::string> subfolders;
        int undecodable = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || pruned(name)) continue;
            struct stat st {};
            bool have_stat = false;
            bool is_folder = entry->d_type == DT_DIR;
            if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
                // A link or an entry of unknown kind: its target decides.
                if (::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
                if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
                have_stat = true;
                is_folder = S_ISDIR(st.st_mode);
            }
            if (is_folder) {
                if (!text::is_valid_utf8(name)) {
                    ++undecodable;
                    continue;
                }
                subfolders.emplace_back(name);
                continue;
            }
            // The format is tested before the encoding, so the warning's count leaves out
            // undecodable names of files that are not audio.
            if (!formats::container_of(std::filesystem::path(name))) continue;
            if (!text::is_valid_utf8(name)) {
                ++undecodable;
                continue;
            }
            // A link was already resolved above, and its size and time are those of its target.
            if (!have_stat && ::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
            if (!S_ISREG(st.st_mode)) continue;
            files_.push_back(FileEntry{.rel_path = rel + std::string(name),
                                       .size = static_cast<std::uint64_t>(st.st_size),
                                       .mtime = mtime_of(st)});
        }
        if (undecodable > 0) {
            log::get("scanner")->warn(
                "skipping names that are not valid UTF-8; rename them to scan them folder={} "
                "count={}",
                text::decode_utf8_lossy(path), undecodable);
        }
        return subfolders;
    }

    std::vector<FolderId> ancestors_;
    std::vector<FileEntry> files_;
};

}  // namespace

std::optional<std::vector<FileEntry>> walk(const std::filesystem::path& root) {
    Walker walker;
    if (!walker.folder(root.native(), "")) return std::nullopt;
    auto files = walker.take();
    // Order is by bytes of the whole path, not folder by folder: "a-b.flac" comes before
    // "a/b.flac" because '-' sorts below '/'.
    std::ranges::stable_sort(files, {}, &FileEntry::rel_path);
    return files;
}

}  // namespace quillet::library::scan
