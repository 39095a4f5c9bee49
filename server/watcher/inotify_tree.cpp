#include "server/watcher/inotify_tree.hpp"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "server/watcher/relevant.hpp"

namespace quillet::watcher {

namespace {

// Creation, change (also of times and permissions), deletion and both halves of a move in the
// folder, and the folder itself going away. IN_EXCL_UNLINK keeps files that are unlinked but
// still open from sending events under their old name.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

// Folders whose every path the handler would skip anyway: leaving them unwatched saves watches
// (a NAS keeps large "@eaDir" trees) and keeps the catalogue's own hidden files quiet.
bool skipped(const std::string& name) {
    return !name.empty() && (name.front() == '#' || name.front() == '.' || name.front() == '@');
}

// A folder, or a link to one (the scanner follows links to folders, so changes behind them count).
bool is_folder(int dir_fd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that vanished between being seen and being watched or listed is no failure: its
// removal is an event of its own.
bool vanished(int error_number) {
    return error_number == ENOENT || error_number == ENOTDIR;
}

std::string watch_error_text(int error_number) {
    std::string text = io::error_text(error_number);
    // The kernel's words for running out of watches name a full disk.
    if (error_number == ENOSPC) text += " (the limit fs.inotify.max_user_watches is reached)";
    return text;
}

// The folders of one walk that could not be watched or listed: a large tree over the watch limit
// fails for thousands of folders, which make one report, not one line each.
class Failures {
  public:
    void add(const char* what, const std::filesystem::path& folder, int error_number) {
        if (count_++ == 0)
            first_ =
                std::string(what) + " " + folder.string() + ": " + watch_error_text(error_number);
    }

    void report(Noticed& noticed) const {
        if (count_ == 0) return;
        noticed.errors.push_back(count_ == 1 ? first_
                                             : first_ + " (and " + std::to_string(count_ - 1) +
                                                   " more folders)");
        noticed.lost = true;
    }

  private:
    std::size_t count_ = 0;
    std::string first_;
};

}  // namespace

std::expected<InotifyTree, std::string> InotifyTree::open() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::unexpected(io::error_text(errno));
    return InotifyTree(io::UniqueFileDescriptor(fd));
}

std::expected<void, std::string> InotifyTree::add_root(const std::filesystem::path& root,
                                                       Noticed& noticed) {
    if (const int error_number = add_tree(root, false, true, noticed); error_number != 0)
        return std::unexpected(watch_error_text(error_number));
    for (const auto& [wd, folder] : folders_) {
        if (folder == root) roots_.insert(wd);
    }
    return {};
}

bool InotifyTree::watches_root(const std::filesystem::path& root) const {
    return std::ranges::any_of(roots_, [&](int wd) {
        const auto found = folders_.find(wd);
        return found != folders_.end() && found->second == root;
    });
}

int InotifyTree::add_tree(const std::filesystem::path& top, bool report, bool is_root,
                          Noticed& noticed) {
    std::vector<std::filesystem::path> todo{top};
    bool is_top = true;
    Failures failures;
    while (!todo.empty()) {
        const std::filesystem::path folder = std::move(todo.back());
        todo.pop_back();
        if (!(is_top && is_root)) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) == 0 && system_.contains(st)) {
                if (is_top) return 0;
                continue;
            }
        }
        const int wd = ::inotify_add_watch(fd_.get(), folder.c_str(), kMask);
        if (wd < 0) {
            const int error_number = errno;
            if (is_top) return error_number;
            if (!vanished(error_number)) failures.add("cannot watch", folder, error_number);
            continue;
        }
        is_top = false;
        // The kernel gives a folder that is watched already its existing watch: a second link to
        // it, a link loop or a nested root. It keeps the path it was first watched under.
        if (!folders_.try_emplace(wd, folder).second) continue;

        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            const int error_number = errno;
            if (!vanished(error_number)) failures.add("cannot list", folder, error_number);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            auto path = folder / name;
            if (report) noticed.changed.push_back(path);
            if (!skipped(name) && is_folder(::dirfd(dir), *entry)) todo.push_back(std::move(path));
        }
        ::closedir(dir);
    }
    failures.report(noticed);
    return 0;
}

void InotifyTree::remove_tree(const std::filesystem::path& top) {
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (lies_under(it->second, top)) {
            ::inotify_rm_watch(fd_.get(), it->first);
            roots_.erase(it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyTree::handle(int wd, std::uint32_t mask, const std::string& name, Noticed& noticed) {
    if (mask & IN_Q_OVERFLOW) {
        noticed.lost = true;
        return;
    }
    const auto found = folders_.find(wd);
    if (found == folders_.end()) return;  // a watch that was given up already
    const std::filesystem::path folder = found->second;
    if (mask & IN_IGNORED) {
        roots_.erase(wd);
        folders_.erase(found);
        return;
    }
    if (name.empty()) {
        // An event of the watched folder itself. Below a root, its parent reports it by name; a
        // root that is deleted or moved away is reported so its scan finds it gone, and the
        // watches of a moved tree, which would now name the wrong paths, are given up.
        if (roots_.contains(wd) && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
            noticed.changed.push_back(folder);
            if (mask & IN_MOVE_SELF) remove_tree(folder);
        }
        return;
    }
    auto path = folder / name;
    noticed.changed.push_back(path);
    if ((mask & IN_MOVED_FROM) && (mask & IN_ISDIR)) remove_tree(path);
    if ((mask & (IN_CREATE | IN_MOVED_TO)) && !skipped(name) &&
        ((mask & IN_ISDIR) || is_folder(path))) {
        // Whatever landed in it before its watch existed is reported by the walk.
        const int error_number = add_tree(path, true, false, noticed);
        if (error_number != 0 && !vanished(error_number)) {
            Failures failure;
            failure.add("cannot watch", path, error_number);
            failure.report(noticed);
        }
    }
}

void InotifyTree::read_events(Noticed& noticed) {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (errno != EAGAIN) noticed.errors.push_back(io::error_text(errno));
            return;
        }
        if (got == 0) return;
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name_at = buffer.data() + at + sizeof event;
            // The name is padded with NULs to a multiple of the event's alignment.
            const std::string name(name_at, ::strnlen(name_at, event.len));
            handle(event.wd, event.mask, name, noticed);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace quillet::watcher
