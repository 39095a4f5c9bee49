#pragma once

#include <expected>
#include <filesystem>

#include "core/io/file_descriptor.hpp"

namespace quillet::tagwriter {

// A temporary file created exclusively in a folder, open for reading and writing, removed on
// destruction unless kept. It holds an exclusive flock on the file for its whole life, which
// outlasts the rename over the music file, so that no clean-up takes it for an abandoned copy.
class TempFile {
  public:
    // Removes the temporary files that an interrupted rewrite (a crash, a kill, a power cut)
    // left in `folder`, those that are provably abandoned copies (scanner::remove_if_abandoned):
    // a rewrite of another process may be writing its copy in the same folder.
    static void remove_leftovers(const std::filesystem::path& folder);

    // Creates a new one with a fresh random name, locked; the error is an errno value.
    static std::expected<TempFile, int> create(const std::filesystem::path& folder);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    io::FileDescriptor file() const { return file_; }
    // After a successful rename: the file is the music file now and must stay.
    void keep() { kept_ = true; }

  private:
    TempFile(std::filesystem::path path, io::UniqueFileDescriptor file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::filesystem::path path_;
    io::UniqueFileDescriptor file_;
    bool kept_ = false;
};

}  // namespace quillet::tagwriter
