#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quillet::fuzzing {

// The fuzz input as an anonymous in-memory file, reachable by path while the object lives.
class MemoryFile {
  public:
    MemoryFile(const std::uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::filesystem::path path() const;

  private:
    int fd_ = -1;
};

}  // namespace quillet::fuzzing
