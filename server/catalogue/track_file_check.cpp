#include "server/catalogue/track_file_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/log/log.hpp"
#include "formats/file_signature.hpp"

namespace quillet::catalogue {

std::expected<void, std::string> check_track_file(io::FileDescriptor file, const TrackFile& track) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(io::error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");
    // The size is no sign of a swap: another tagger rewriting the file changes it too, and
    // readers take the file's layout from the file as it now is.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (!formats::has_signature(file, size, track.format)) {
        return std::unexpected(fmt::format("not a {} file", track.format));
    }
    return {};
}

std::expected<io::UniqueFileDescriptor, TrackFileRefusal> open_track_file(const TrackFile& track) {
    int fd;
    do {
        fd = ::open(track.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(TrackFileRefusal{{}, io::error_text(errno)});
    io::UniqueFileDescriptor file(fd);
    // Reads of a regular file never block anyway; the flag only kept open() from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (auto checked = check_track_file(file, track); !checked) {
        log::get("catalogue")
            ->warn("refusing a file that is not the catalogued one path={} reason={}",
                   track.path.string(), checked.error());
        return std::unexpected(
            TrackFileRefusal{TrackFileRefusal::Kind::changed, std::move(checked.error())});
    }
    return file;
}

}  // namespace quillet::catalogue
