#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/io/file_descriptor.hpp"

namespace quillet::host {

// One server per data folder: two servers on one catalogue would each keep their own view of it
// (lists of one stale after the other's changes), scan into it at once, and remove each other's
// temporary files in the music folders. The lock is an flock(2) on "quillet-server.lock" in the
// data folder, held for the life of the process (the system lets it go when the process ends,
// however it ends).
class DataFolderLock {
  public:
    // Creates the data folder when missing and takes the lock without waiting. The error is the
    // fatal start-up message: another server holds the lock, or the folder or the lock file
    // cannot be made.
    static std::expected<DataFolderLock, std::string> take(
        const std::filesystem::path& data_folder);

  private:
    explicit DataFolderLock(io::UniqueFileDescriptor file) : file_(std::move(file)) {}
    io::UniqueFileDescriptor file_;
};

}  // namespace quillet::host
