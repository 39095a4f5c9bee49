#include "server/host/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

#include "core/log/log.hpp"

namespace quillet::host {

std::expected<DataFolderLock, std::string> DataFolderLock::take(
    const std::filesystem::path& data_folder) {
    // The texts of a folder or file that cannot be made are those of a catalogue that cannot be
    // opened: that is what would fail next.
    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    if (error)
        return std::unexpected("cannot open library: " + data_folder.string() + ": " +
                               error.message());
    const auto path = data_folder / "quillet-server.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return std::unexpected("cannot open library: " + path.string() + ": " +
                               io::error_text(errno));
    }
    io::UniqueFileDescriptor file(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::unexpected("another quillet-server is already running on the data folder " +
                                   data_folder.string() + "; stop it first");
        }
        // Some network file systems have no locks: the server runs, unguarded.
        log::get("quillet_server")
            ->warn(
                "cannot lock the data folder; make sure no other server uses it path={} error={}",
                path.string(), io::error_text(errno));
    }
    return DataFolderLock(std::move(file));
}

}  // namespace quillet::host
