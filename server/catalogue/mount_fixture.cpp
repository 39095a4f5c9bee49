/*
 * Gives a test thread its own mount namespace, mounts size-limited or read-only file systems in
 * it, and can fill one completely. Construction records a failure in why_not_ instead of throwing,
 * while the mounting methods throw std::runtime_error with the errno text. Successful new mounts
 * go into mounted_, which the destructor walks backwards.
 */
#include "server/catalogue/mount_fixture.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillet::catalogue::testing {

namespace {

void check(int result, const std::string& what) {
    if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PrivateMounts::PrivateMounts() {
    // A multi-threaded process may unshare its mount namespace: only this thread moves.
    if (::unshare(CLONE_NEWNS) != 0) {
        why_not_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return;
    }
    // Without this, mounts below a shared mount would show in the namespace we came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_not_ = std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
}

// A later mount may lie inside an earlier one, so the newest goes first; MNT_DETACH detaches a
// mount even while something still uses it.
PrivateMounts::~PrivateMounts() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
        ::umount2(it->c_str(), MNT_DETACH);
}

void PrivateMounts::tmpfs(const std::filesystem::path& folder, std::uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    check(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), "mount tmpfs");
    mounted_.push_back(folder);
}

void PrivateMounts::read_only(const std::filesystem::path& folder) {
    check(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), "bind");
    // Recorded before the remount, so the destructor undoes the bind even when the next call
    // throws. Linux ignores MS_RDONLY on the bind itself, hence the second step.
    mounted_.push_back(folder);
    check(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
          "remount read-only");
}

void PrivateMounts::writable(const std::filesystem::path& folder) {
    check(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr),
          "remount writable");
}

std::filesystem::path fill_file_system(const std::filesystem::path& folder) {
    const auto filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> block(1 << 16, 'x');
    // A short or failed write halves the size, from 65536 down to 1, so the last free bytes are
    // taken too.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
    return filler;
}

}  // namespace quillet::catalogue::testing
