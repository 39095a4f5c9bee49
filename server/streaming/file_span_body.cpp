/*
 * Streams a reply body in two stages: the prefix from memory, then file bytes until the promised
 * length is used up. One read never mixes the two, and a result of 0 means the end. After
 * hand_over_file the caller sends the file part itself, and read gives only what is left of the
 * prefix.
 */
#include "server/streaming/file_span_body.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace quillet::streaming {

FileSpanBody::FileSpanBody(std::string prefix, io::UniqueFileDescriptor file, std::uint64_t length)
    : prefix_(std::move(prefix)), file_(std::move(file)), remaining_(length) {}

std::expected<std::size_t, std::string> FileSpanBody::read(std::span<char> into) {
    if (into.empty()) return 0;
    if (prefix_sent_ < prefix_.size()) {
        const std::size_t n = std::min(into.size(), prefix_.size() - prefix_sent_);
        std::memcpy(into.data(), prefix_.data() + prefix_sent_, n);
        prefix_sent_ += n;
        return n;
    }
    if (remaining_ == 0 || handed_over_) return 0;
    // The smallest of three limits: the caller's buffer, one chunk, and what is left of the span,
    // so a file that has grown is not read past the span's end.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>({into.size(), kChunkBytes, remaining_}));
    for (;;) {
        const ssize_t n = ::read(file_.get(), into.data(), wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(io::error_text(errno));
        // The file shrank since the reply's length was fixed: the body cannot be completed, so
        // the connection has to end rather than leave the client waiting for the rest.
        if (n == 0) return std::unexpected("the file ended before the span did");
        remaining_ -= static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::optional<http::BodySource::FileRange> FileSpanBody::hand_over_file() {
    // Seeking by 0 only reports the position, which earlier reads moved on by as much as they took
    // from remaining_.
    const off_t at = ::lseek(file_.get(), 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    handed_over_ = true;
    return FileRange{
        .descriptor = file_.get(), .offset = static_cast<std::uint64_t>(at), .length = remaining_};
}

}  // namespace quillet::streaming
