#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Test support: file systems that a test mounts, seen by nobody outside it.
namespace quillet::catalogue::testing {

// Mounts in a mount namespace of the calling thread's own, made by the constructor with every
// mount private, so that nothing the test mounts shows outside it; processes the thread starts
// see them too. Needs root: without it `available()` is false and `why_not()` says why (a test
// then skips). The destructor unmounts everything it mounted, newest first; the thread stays in
// its namespace, which then looks like the one it came from.
class PrivateMounts {
  public:
    PrivateMounts();
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    bool available() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }

    // A tmpfs of `bytes` (rounded up to whole pages) on `folder`, which must exist.
    void tmpfs(const std::filesystem::path& folder, std::uint64_t bytes);
    // `folder` bound onto itself read-only, as a music folder mounted read-only; `writable`
    // remounts that binding writable again.
    void read_only(const std::filesystem::path& folder);
    void writable(const std::filesystem::path& folder);

  private:
    std::string why_not_;
    std::vector<std::filesystem::path> mounted_;
};

// Fills the file system of `folder` with one file, to the last byte it takes; returns its path.
std::filesystem::path fill_file_system(const std::filesystem::path& folder);

}  // namespace quillet::catalogue::testing
