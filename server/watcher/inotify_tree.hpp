#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/io/file_descriptor.hpp"
#include "core/io/system_folders.hpp"

namespace quillet::watcher {

// What one look at the kernel's queue found.
struct Noticed {
    std::vector<std::filesystem::path> changed;  // absolute as the roots are spelled
    bool lost = false;                           // events were dropped: scan everything again
    std::vector<std::string> errors;
};

// Recursive folder watching on inotify, which watches single folders: one watch per folder, and a
// new folder gets its watch when its creation is read. Files can land in a new folder before its
// watch exists, so everything found in it then is reported as changed too. Paths are reported as
// the roots are spelled, so the handler can tell which root they belong to. Used by one thread.
//
// Links to folders are followed, and the kernel gives each real folder one watch however many
// paths lead to it, so each is listed once. No link leads the watch into "/", "/proc", "/sys" or
// "/dev" (io::SystemFolders).
class InotifyTree {
  public:
    static std::expected<InotifyTree, std::string> open();

    int fd() const { return fd_.get(); }

    // Watches a music folder and every folder below it. An error only when the folder itself
    // cannot be watched; a subfolder that cannot be watched is reported in `noticed`.
    std::expected<void, std::string> add_root(const std::filesystem::path& root, Noticed& noticed);

    // Whether a music folder given to add_root is watched now; it is not once it was deleted,
    // moved away or unmounted.
    bool watches_root(const std::filesystem::path& root) const;

    // Reads every event queued now (the descriptor is non-blocking).
    void read_events(Noticed& noticed);

    std::size_t watch_count() const { return folders_.size(); }

  private:
    explicit InotifyTree(io::UniqueFileDescriptor fd)
        : fd_(std::move(fd)), system_(io::SystemFolders::find()) {}

    // Adds watches for `folder` and every folder below it; with `report`, every entry met is
    // reported as changed. Returns 0, or the error number when `folder` itself cannot be watched;
    // failures further down go to `noticed`. Only a music folder itself (`is_root`) may be a
    // system folder.
    int add_tree(const std::filesystem::path& folder, bool report, bool is_root, Noticed& noticed);
    // Forgets the watches of `folder` and every folder below it (moved away or gone).
    void remove_tree(const std::filesystem::path& folder);
    void handle(int wd, std::uint32_t mask, const std::string& name, Noticed& noticed);

    io::UniqueFileDescriptor fd_;
    io::SystemFolders system_;
    std::unordered_map<int, std::filesystem::path> folders_;  // watch -> folder
    std::unordered_set<int> roots_;
};

}  // namespace quillet::watcher
