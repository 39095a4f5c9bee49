#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

// Read access to files through POSIX descriptors. Errors are the operating system's texts.
namespace quillet::io {

// A non-owning descriptor; positioned reads (pread) leave the file position alone.
class FileDescriptor {
  public:
    constexpr FileDescriptor() = default;
    constexpr explicit FileDescriptor(int fd) : fd_(fd) {}

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // The file's length from its metadata (fstat).
    std::expected<std::uint64_t, std::string> size() const;
    // Reads up to `out.size()` bytes at `offset`, retrying short reads; returns how many bytes
    // were read, which is less than asked only at the end of the file.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::uint8_t> out) const;

  protected:
    int fd_ = -1;
};

// Owns its descriptor and closes it on destruction. Move-only.
class UniqueFileDescriptor : public FileDescriptor {
  public:
    UniqueFileDescriptor() = default;
    explicit UniqueFileDescriptor(int fd) : FileDescriptor(fd) {}
    ~UniqueFileDescriptor();
    UniqueFileDescriptor(UniqueFileDescriptor&& other) noexcept;
    UniqueFileDescriptor& operator=(UniqueFileDescriptor&& other) noexcept;
    UniqueFileDescriptor(const UniqueFileDescriptor&) = delete;
    UniqueFileDescriptor& operator=(const UniqueFileDescriptor&) = delete;
};

// Opens a file read-only (close-on-exec).
std::expected<UniqueFileDescriptor, std::string> open_read(const std::filesystem::path& path);

// The text of an errno value as the operating system words it.
std::string error_text(int error_number);

}  // namespace quillet::io
