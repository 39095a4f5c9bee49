/*
 * Implements descriptor reads and ownership over POSIX calls. A failed call's errno is turned into
 * text at once and returned as the error value, so nothing here throws for an I/O failure. In the
 * owning class -1 marks "nothing to close", which moves and the destructor depend on.
 */
#include "core/io/file_descriptor.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::io {

std::string error_text(int error_number) {
    return std::system_category().message(error_number);
}

std::expected<std::uint64_t, std::string> FileDescriptor::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(error_text(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::string> FileDescriptor::read_at(std::uint64_t offset,
                                                                std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // Each pass asks for what is still lacking: if 100 bytes are wanted and 60 arrive, the
        // next read takes 40 at offset + 60.
        const ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error_text(errno));
        }
        // Zero means end of file, so the shorter count is a success and the caller must compare it
        // with what it asked for.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

UniqueFileDescriptor::~UniqueFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Leaving -1 behind keeps the source's destructor from closing the descriptor a second time.
UniqueFileDescriptor::UniqueFileDescriptor(UniqueFileDescriptor&& other) noexcept
    : FileDescriptor(std::exchange(other.fd_, -1)) {}

UniqueFileDescriptor& UniqueFileDescriptor::operator=(UniqueFileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::expected<UniqueFileDescriptor, std::string> open_read(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(error_text(errno));
    return UniqueFileDescriptor(fd);
}

}  // namespace quillet::io
