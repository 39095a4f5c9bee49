#include "server/tagwriter/guarded_replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/hash/blake3.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/tagwriter/temp_file.hpp"

namespace quillet::tagwriter {

namespace {

constexpr std::size_t kPiece = 1 << 20;

void notify(const StepObserver& observer, Step step) {
    if (observer) observer(step);
}

std::unexpected<WriteError> errno_error(int code) {
    return std::unexpected(from_errno(code));
}
std::unexpected<WriteError> not_verified() {
    return std::unexpected(WriteError{WriteError::NotVerified{}});
}
std::unexpected<WriteError> changed() {
    return std::unexpected(WriteError{WriteError::Changed{}});
}

// Writes all of `bytes` at `offset`; an errno value on failure.
std::expected<void, int> write_all(io::FileDescriptor file, View bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n =
            ::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

// Reads up to out.size() bytes at `offset`; an errno value on failure.
std::expected<std::size_t, int> read_some(io::FileDescriptor file, std::span<std::uint8_t> out,
                                          std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(file.get(), out.data(), out.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(errno);
    }
}

// The digest of the file's bytes from `offset` to its end, and how many there were.
std::expected<std::pair<hash::Digest, std::uint64_t>, int> digest_from(
    io::FileDescriptor file, std::uint64_t offset, std::vector<std::uint8_t>& buffer) {
    hash::Hasher hasher;
    std::uint64_t total = 0;
    for (;;) {
        auto got = read_some(file, buffer, offset + total);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        hasher.update(std::span(buffer).first(*got));
        total += *got;
    }
    return std::pair{hasher.finish(), total};
}

// Both the open handle (changed in place) and the path (replaced or moved) must still show the
// version that was read.
bool unchanged(const OpenTarget& target) {
    struct stat now {};
    if (::fstat(target.file.get(), &now) != 0 || !same_version(now, target.snapshot)) return false;
    if (::stat(target.path.c_str(), &now) != 0 || !same_version(now, target.snapshot)) return false;
    return true;
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // The new file is in place and complete; only the durability of its folder entry across
        // a power cut is in doubt, which no answer to the caller could repair.
        log::get("tagwriter")
            ->warn("cannot sync folder {}: {}", log::escaped(folder.string()),
                   io::error_text(errno));
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

bool same_version(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::expected<OpenTarget, WriteError> open_target(const std::filesystem::path& path,
                                                  const TargetCheck& check) {
    std::error_code error;
    auto real = std::filesystem::canonical(path, error);
    if (error) return errno_error(error.value());
    const auto folder = real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
    // Without O_NONBLOCK a named pipe put in the file's place would hold the open (and the
    // tag-write lock) until some writer came.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int open_error = errno;
        // Every rewrite starts here, also those refused before a temporary file is made.
        TempFile::remove_leftovers(folder);
        return errno_error(open_error);
    }
    OpenTarget target{std::move(real), io::UniqueFileDescriptor(fd), {}};
    if (::fstat(fd, &target.snapshot) != 0) return errno_error(errno);
    if (check) {
        if (auto checked = check(target.file); !checked) {
            return std::unexpected(
                WriteError{WriteError::NotCatalogued{std::move(checked.error())}});
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    TempFile::remove_leftovers(folder);
    return target;
}

std::expected<void, WriteError> copy_with_header(io::FileDescriptor source, io::FileDescriptor temp,
                                                 View header, std::uint64_t offset,
                                                 const StepObserver& observer) {
    if (auto wrote = write_all(temp, header, 0); !wrote) return errno_error(wrote.error());
    std::vector<std::uint8_t> buffer(kPiece);
    hash::Hasher hasher;
    std::uint64_t copied = 0;
    for (;;) {
        auto got = read_some(source, buffer, offset + copied);
        if (!got) return errno_error(got.error());
        if (*got == 0) break;
        const auto piece = std::span<const std::uint8_t>(buffer).first(*got);
        hasher.update(piece);
        if (auto wrote = write_all(temp, piece, header.size() + copied); !wrote) {
            return errno_error(wrote.error());
        }
        copied += *got;
        notify(observer, Step::Copying);
    }
    if (::fdatasync(temp.get()) != 0) return errno_error(errno);
    notify(observer, Step::Synced);

    // Read back what the device now holds for the file.
    struct stat written {};
    if (::fstat(temp.get(), &written) != 0) return errno_error(errno);
    if (static_cast<std::uint64_t>(written.st_size) != header.size() + copied)
        return not_verified();
    std::vector<std::uint8_t> head(header.size());
    auto got = read_some(temp, head, 0);
    if (!got) return errno_error(got.error());
    if (*got != header.size() || !std::equal(head.begin(), head.end(), header.begin())) {
        return not_verified();
    }
    auto rest = digest_from(temp, header.size(), buffer);
    if (!rest) return errno_error(rest.error());
    if (rest->second != copied || rest->first != hasher.finish()) return not_verified();
    notify(observer, Step::Verified);
    return {};
}

std::expected<std::string, WriteError> replace_guarded(const OpenTarget& target, View header,
                                                       std::uint64_t offset, bool hash_whole_file,
                                                       const CopyCheck& check,
                                                       const CommitHook& hook,
                                                       const StepObserver& observer) {
    const auto folder =
        target.path.has_parent_path() ? target.path.parent_path() : std::filesystem::path(".");
    auto temp = TempFile::create(folder);
    if (!temp) return errno_error(temp.error());
    notify(observer, Step::TempCreated);

    if (auto copied = copy_with_header(target.file, temp->file(), header, offset, observer);
        !copied) {
        return std::unexpected(copied.error());
    }
    if (check) {
        if (auto accepted = check(temp->path()); !accepted) {
            return std::unexpected(accepted.error());
        }
    }

    const auto& wanted = target.snapshot;
    if (::fchown(temp->file().get(), wanted.st_uid, wanted.st_gid) != 0) {
        const int chown_error = errno;
        struct stat now {};
        if (::fstat(temp->file().get(), &now) != 0 || now.st_uid != wanted.st_uid ||
            now.st_gid != wanted.st_gid) {
            return std::unexpected(
                WriteError{WriteError::Io{{chown_error, io::error_text(chown_error)}}});
        }
    }
    if (::fchmod(temp->file().get(), wanted.st_mode & 07777) != 0) return errno_error(errno);
    // The data is on the device already; this makes the owner and the permission bits durable
    // too, so that a power cut after the rename cannot leave the music file with ours.
    if (::fsync(temp->file().get()) != 0) return errno_error(errno);
    notify(observer, Step::Owned);

    std::string file_hash;
    if (hash_whole_file) {
        std::vector<std::uint8_t> buffer(kPiece);
        auto digest = digest_from(temp->file(), 0, buffer);
        if (!digest) return errno_error(digest.error());
        file_hash = hash::hex(digest->first);
    }

    if (!unchanged(target)) return changed();
    notify(observer, Step::Guarded);
    if (hook) {
        if (auto committed = hook(file_hash); !committed) {
            return std::unexpected(committed.error());
        }
    }
    notify(observer, Step::Committed);
    if (!unchanged(target)) return changed();

    if (::rename(temp->path().c_str(), target.path.c_str()) != 0) return errno_error(errno);
    temp->keep();
    notify(observer, Step::Renamed);
    sync_folder(folder);
    notify(observer, Step::Done);
    return file_hash;
}

}  // namespace quillet::tagwriter
