#include "server/tagwriter/temp_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "server/scanner/rewrite_leftovers.hpp"

namespace quillet::tagwriter {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

void TempFile::remove_leftovers(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (scanner::is_rewrite_temp_name(it->path().filename().string())) {
            scanner::remove_if_abandoned(it->path());
        }
    }
}

std::expected<TempFile, int> TempFile::create(const std::filesystem::path& folder) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(scanner::kRewriteTempPrefix);
        for (int i = 0; i < 6; ++i)
            name += kAlphabet[pick(random)];
        auto path = folder / name;
        // O_EXCL: never reuse or overwrite an existing file, whatever it is.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return std::unexpected(errno);
            continue;
        }
        // Held until the descriptor closes, after the rename: the clean-up of leftovers, in
        // this process or another one sharing the folder, never removes a locked copy. It may
        // hold the lock itself for a moment, while it looks at the new file, hence the wait. A
        // file system without locks leaves the copy to the clean-up's other tests (it is new).
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return TempFile(std::move(path), io::UniqueFileDescriptor(fd));
    }
    return std::unexpected(EEXIST);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), kept_(other.kept_) {
    other.kept_ = true;
}

TempFile::~TempFile() {
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
}

}  // namespace quillet::tagwriter
