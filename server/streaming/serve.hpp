#pragma once

#include "server/http/reply.hpp"
#include "server/streaming/range_request.hpp"
#include "server/streaming/stream_source.hpp"

namespace quillet::streaming {

// Answers one request for a stream: 200 with the whole stream, 206 with the first range the
// Range header asks for, or 416. Only the bytes asked for are read, and the file is opened (or the
// source's open file duplicated) only when some of them lie in it. Always gives a reply; its own
// failures are plain text (404 when the file cannot be opened, 500 when it cannot be positioned).
http::Reply serve(const StreamSource& source, Headers headers);

}  // namespace quillet::streaming
