#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/io/file_descriptor.hpp"
#include "server/http/reply.hpp"

namespace quillet::streaming {

// Most file bytes handed out by one read: the file part streams in chunks of this size at most.
inline constexpr std::size_t kChunkBytes = 64 * 1024;

// A reply body of some bytes held in memory followed by `length` bytes of an open file, read
// from its current position. Owns the file and closes it when destroyed, which the connection
// does when the body is done or the client has gone. Used by one connection at a time.
class FileSpanBody final : public http::BodySource {
  public:
    FileSpanBody(std::string prefix, io::UniqueFileDescriptor file, std::uint64_t length);

    std::expected<std::size_t, std::string> read(std::span<char> into) override;
    // The file part from the file's current position.
    std::optional<FileRange> hand_over_file() override;

  private:
    std::string prefix_;
    std::size_t prefix_sent_ = 0;
    io::UniqueFileDescriptor file_;
    std::uint64_t remaining_;
    bool handed_over_ = false;
};

}  // namespace quillet::streaming
