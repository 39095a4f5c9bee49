#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::http {

// A body that is too large to hold in memory (audio files): the connection pulls it in chunks,
// off the network threads, until `read` gives 0. Destroyed when the reply is done or the client
// went away, which frees whatever it holds.
class BodySource {
  public:
    // A span of an open file; the descriptor stays owned by the body.
    struct FileRange {
        int descriptor = -1;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    virtual ~BodySource() = default;
    // Fills the front of `into`; 0 means the end. An error ends the connection (the status line
    // has gone out already).
    virtual std::expected<std::size_t, std::string> read(std::span<char> into) = 0;
    // A body that ends in a span of an open file may hand that span over instead of reading it,
    // so that the connection sends it from the page cache (sendfile) without copying it through
    // its own buffers. Called once, before the first `read`; after it `read` gives only the
    // bytes before the span, which are held in memory, then 0. None (the default): the whole
    // body comes through `read`.
    virtual std::optional<FileRange> hand_over_file() { return std::nullopt; }
};

// What a handler answers. Either `body` or `stream` carries the content; `content_length` must be
// set for a stream (HTTP/1.1 with a known length, so ranges and keep-alive work).
struct Reply {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
    std::string body;
    std::unique_ptr<BodySource> stream;
    std::optional<std::uint64_t> content_length;  // for a stream; a plain body uses its size
};

// 200 (or `status`) with a JSON text the record writers made, "application/json".
Reply json_reply(std::string json, unsigned status = 200);
// An `ErrorBody` reply: {"error": text} with that status, "application/json".
Reply error_reply(unsigned status, std::string_view text);
// A plain-text reply, "text/plain; charset=utf-8": the framework's own rejections.
Reply text_reply(unsigned status, std::string text);
// A status with an empty body (204, 404 of an unknown path, ...).
Reply empty_reply(unsigned status);

}  // namespace quillet::http
