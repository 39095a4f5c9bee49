/*
 * Serves prefix bytes and a span of a file as one stream. serve settles the range and its length,
 * copies the prefix's share into memory and leaves the rest to the file. With no file share the
 * reply carries a plain body and nothing is opened; otherwise a descriptor is positioned and
 * handed to a FileSpanBody.
 */
#include "server/streaming/serve.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "server/streaming/file_span_body.hpp"

namespace quillet::streaming {

namespace {

// A descriptor of its own for the reply body: a duplicate of the checked one, or the path opened.
std::expected<io::UniqueFileDescriptor, std::string> open_for_body(const StreamSource& source) {
    if (!source.file) return io::open_read(source.path);
    // The body closes its descriptor when it is destroyed, so it gets a duplicate and the source
    // keeps its own open.
    const int fd = ::fcntl(source.file->get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(io::error_text(errno));
    return io::UniqueFileDescriptor(fd);
}

http::Reply unsatisfiable(std::uint64_t total) {
    http::Reply reply;
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", fmt::format("bytes */{}", total));
    return reply;
}

}  // namespace

http::Reply serve(const StreamSource& source, Headers headers) {
    const std::uint64_t total = source.total();
    const RangeRequest range = parse_range(headers, total);
    if (std::holds_alternative<Unsatisfiable>(range)) return unsatisfiable(total);

    const auto* asked = std::get_if<ByteRange>(&range);
    const std::uint64_t first = asked ? asked->first : 0;
    const std::uint64_t last = asked ? asked->last : (total == 0 ? 0 : total - 1);
    // Both ends are inclusive, hence the + 1. An empty stream has last = 0 too, which would
    // otherwise count as one byte.
    const std::uint64_t length = total == 0 ? 0 : last + 1 - first;

    const std::uint64_t prefix_size = source.prefix.size();
    std::string prefix_part;
    if (first < prefix_size) {
        const auto from = source.prefix.begin() + static_cast<std::ptrdiff_t>(first);
        // For bytes 40-43 and a prefix of 42 this stops at 42: two bytes come from the prefix, and
        // file_length below becomes 4 - 2 = 2.
        const auto to =
            source.prefix.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, prefix_size));
        prefix_part.assign(from, to);
    }
    // With a prefix of 42 and start 100, a range from 500 begins at file byte 100 + 458 = 558. A
    // range that begins inside the prefix takes the file part from its start.
    const std::uint64_t file_start = source.start + (first > prefix_size ? first - prefix_size : 0);
    const std::uint64_t file_length = length - prefix_part.size();

    http::Reply reply;
    reply.status = asked ? 206 : 200;
    reply.headers.emplace_back("Content-Type", source.content_type);
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    if (asked) {
        reply.headers.emplace_back("Content-Range",
                                   fmt::format("bytes {}-{}/{}", first, last, total));
    }
    // The HTTP layer writes Content-Length from this (or from the body's size).
    reply.content_length = length;
    if (file_length == 0) {
        reply.body = std::move(prefix_part);
        return reply;
    }

    auto file = open_for_body(source);
    // A fresh reply is returned here, so the status, headers and length prepared above are
    // dropped.
    if (!file) return http::text_reply(404, "cannot open file: " + file.error());
    // FileSpanBody reads from the descriptor's current position, so this has to come before it is
    // built.
    if (::lseek(file->get(), static_cast<off_t>(file_start), SEEK_SET) < 0) {
        return http::text_reply(500, "seek: " + io::error_text(errno));
    }
    ::posix_fadvise(file->get(), static_cast<off_t>(file_start), static_cast<off_t>(file_length),
                    POSIX_FADV_SEQUENTIAL);
    reply.stream =
        std::make_unique<FileSpanBody>(std::move(prefix_part), std::move(*file), file_length);
    return reply;
}

}  // namespace quillet::streaming
