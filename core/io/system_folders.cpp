#include "core/io/system_folders.hpp"

#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quillet::io {

namespace {

bool is_system_path(std::string_view path) {
    for (const std::string_view top : {"/proc", "/sys", "/dev"}) {
        if (path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/'))
            return true;
    }
    return false;
}

// The devices of the file systems mounted at or below "/proc", "/sys" and "/dev" ("/dev/shm",
// "/dev/pts", "/sys/fs/cgroup" are mounts of their own), from this process's mount table.
std::vector<dev_t> system_devices() {
    std::vector<dev_t> devices;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        // "id parent major:minor root mount-point ..."
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mount_point;
        if (!(fields >> id >> parent >> numbers >> root >> mount_point)) continue;
        const auto colon = numbers.find(':');
        if (colon == std::string::npos || !is_system_path(mount_point)) continue;
        try {
            devices.push_back(makedev(std::stoul(numbers.substr(0, colon)),
                                      std::stoul(numbers.substr(colon + 1))));
        } catch (const std::exception&) {
        }
    }
    return devices;
}

}  // namespace

SystemFolders SystemFolders::find() {
    SystemFolders found;
    struct stat root {};
    const bool have_root = ::stat("/", &root) == 0;
    if (have_root) found.folders_.push_back(FolderId::of(root));
    for (const char* path : {"/proc", "/sys", "/dev"}) {
        struct stat st {};
        if (::stat(path, &st) != 0) continue;
        found.folders_.push_back(FolderId::of(st));
        // Only a file system of its own is left out whole; a plain folder on the root's file
        // system is left out by itself.
        if (!have_root || st.st_dev != root.st_dev) found.devices_.push_back(st.st_dev);
    }
    for (const dev_t device : system_devices()) {
        if (!have_root || device != root.st_dev) found.devices_.push_back(device);
    }
    return found;
}

bool SystemFolders::contains(const struct stat& folder) const {
    return std::ranges::find(folders_, FolderId::of(folder)) != folders_.end() ||
           std::ranges::find(devices_, folder.st_dev) != devices_.end();
}

}  // namespace quillet::io
