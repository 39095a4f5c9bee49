/*
 * Finds out whether a folder takes new files by creating one and removing it, so the answer comes
 * from the file system itself and not from permission bits. The yes-or-no form rests on the errno
 * form.
 */
#include "server/catalogue/writability_probe.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

namespace quillet::catalogue {

namespace {

std::string random_suffix() {
    std::array<std::uint8_t, 8> bytes{};
    std::size_t filled = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so the loop continues from
    // what is filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    std::string suffix;
    for (std::uint8_t byte : bytes)
        suffix += fmt::format("{:02x}", byte);
    return suffix;
}

}  // namespace

bool probe_folder_writable(const std::filesystem::path& folder) {
    return folder_write_error(folder) == 0;
}

int folder_write_error(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto probe =
            folder / fmt::format(".quillet-write-test-{}-{}", ::getpid(), random_suffix());
        const int fd =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return 0;
        }
        // EEXIST concerns just this name, so another suffix is tried, three names at most; other
        // errors, such as EACCES, are final.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace quillet::catalogue
