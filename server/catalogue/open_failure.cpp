#include "server/catalogue/open_failure.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/file_descriptor.hpp"
#include "server/catalogue/writability_probe.hpp"

namespace quillet::catalogue {

std::string why_unopenable(const std::filesystem::path& file, const db::Error& error) {
    const int primary = error.code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return "it is damaged or is not a catalogue; restore a backup";
    }
    // SQLite says "unable to open database file" or "attempt to write a readonly database"
    // whether the file or its folder is refused: ask the file system which.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        return "the server may not read and write it: " + io::error_text(errno);
    }
    if (fd >= 0) ::close(fd);
    if (const int refused = folder_write_error(file.parent_path()); refused != 0) {
        return "the server may not make files in its folder, as SQLite must beside the "
               "catalogue (library.db-wal, library.db-shm): " +
               io::error_text(refused);
    }
    return "SQLite cannot use it; restore a backup if it is damaged";
}

}  // namespace quillet::catalogue
