#include "server/scanner/rewrite_leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/io/file_descriptor.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"

namespace quillet::scanner {

namespace {

// The first bytes of every file a rewrite writes: a FLAC stream ("fLaC" and the header of its
// STREAMINFO block, which comes first and holds 34 bytes), or an ID3v2 tag (version 2, 3 or 4)
// put back in front of one.
bool begins_like_a_rewrite(io::FileDescriptor file) {
    std::array<std::uint8_t, 8> start{};
    const auto got = file.read_at(0, start);
    if (!got) return false;
    const bool flac = *got == start.size() && start[0] == 'f' && start[1] == 'L' &&
                      start[2] == 'a' && start[3] == 'C' && (start[4] & 0x7F) == 0 &&
                      start[5] == 0 && start[6] == 0 && start[7] == 34;
    const bool id3 = *got >= 4 && start[0] == 'I' && start[1] == 'D' && start[2] == '3' &&
                     start[3] >= 2 && start[3] <= 4;
    return flac || id3;
}

bool written_lately(const struct stat& st) {
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A time in the future (another machine's clock on a network folder) counts as lately.
    return std::chrono::system_clock::now() - written < kAbandonedAfter;
}

}  // namespace

bool is_rewrite_temp_name(std::string_view name) {
    if (name.size() != kRewriteTempPrefix.size() + 6 || !name.starts_with(kRewriteTempPrefix)) {
        return false;
    }
    for (const char c : name.substr(kRewriteTempPrefix.size())) {
        const bool alphanumeric =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

bool remove_if_abandoned(const std::filesystem::path& path) {
    const auto logger = log::get("scanner");
    // O_NONBLOCK: a named pipe of that name must not hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const io::UniqueFileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Held, or no lock to be had here: either way nothing proves the copy abandoned. The lock
    // taken here goes with the descriptor, after the file is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        logger->debug("keeping a temporary file that a process holds path={}",
                      log::escaped(path.native()));
        return false;
    }
    if (!begins_like_a_rewrite(file)) {
        logger->debug("keeping a file named like a temporary copy that is not one path={}",
                      log::escaped(path.native()));
        return false;
    }
    if (written_lately(st)) {
        logger->debug("keeping a temporary file written lately path={}",
                      log::escaped(path.native()));
        return false;
    }
    // The name must still lead to the file that was looked at.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        logger->warn("cannot remove the temporary file of an interrupted rewrite path={} error={}",
                     log::escaped(path.native()), io::error_text(errno));
        return false;
    }
    logger->info("removed the temporary file of an interrupted rewrite path={} bytes={}",
                 log::escaped(path.native()), st.st_size);
    return true;
}

void remove_rewrite_leftovers(catalogue::Library& library,
                              const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return;
    // The tag writer's own rescans hold the lock already and get it again: their rewrite is over.
    const auto no_rewrite = library.try_lock_tag_writes();
    if (!no_rewrite.owns_lock()) return;
    for (const auto& path : paths)
        remove_if_abandoned(path);
}

}  // namespace quillet::scanner
