/*
 * Puts a buffer into a Linux memfd and names it through /proc/self/fd, so code that wants a path
 * can read it without a disk file.
 */
#include "formats/fuzz/memory_file.hpp"

#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace quillet::fuzzing {

MemoryFile::MemoryFile(const std::uint8_t* data, std::size_t size) {
    fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it is repeated until the rest is in.
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

MemoryFile::~MemoryFile() {
    ::close(fd_);
}

std::filesystem::path MemoryFile::path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace quillet::fuzzing
