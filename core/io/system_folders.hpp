#pragma once

#include <sys/stat.h>

#include <vector>

namespace quillet::io {

// A folder's identity on this machine: the same folder reached through any link or bind mount
// has the same one.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderId&) const = default;
    static FolderId of(const struct stat& st) { return FolderId{st.st_dev, st.st_ino}; }
};

// The folders that a walk of music folders never enters through a link: the file system's root
// "/" (a link to it would take the walk over the whole machine), and "/proc", "/sys" and "/dev"
// with every file system mounted at or below them (the kernel's own trees, endless and
// changing). Looked up once when made (the mount table included); a value of it is shared freely
// between threads.
class SystemFolders {
  public:
    static SystemFolders find();

    bool contains(const struct stat& folder) const;

  private:
    std::vector<FolderId> folders_;
    std::vector<dev_t> devices_;  // file systems mounted at or below "/proc", "/sys", "/dev"
};

}  // namespace quillet::io
