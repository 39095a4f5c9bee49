#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PlaybackKit/decoding/stream_error.hpp"

// The bytes of one audio resource as an ordered series of blocks, then the end or one error.
//
// Over HTTP (the server's stream endpoint) it downloads ahead of its reader into memory up to a
// byte limit, holds the transfer while the reader lags (resuming below half the limit), notices
// a stalled transfer, and reconnects with a Range request from the first byte not yet received:
// at most four reconnects in a row without a block between them, after 0.4, 0.8, 1.2 and 1.6 s.
// A stream from byte 0 to the end sends no Range header; any other sends "bytes=first-[last]".
// A file path or file URL is read directly, in blocks of at most 256 KiB.
//
// Threads: next() is called by one reader thread at a time (the feeder); cancel() and
// total_length() from any thread; the transfer itself runs on the NetworkThread, which must
// outlive the stream. Blocks already received are always handed out before the end or the
// failure. Destroying the stream cancels it. A stream is not reused after it ends.
namespace quillet::playback {

class NetworkThread;

struct ByteStreamTiming {
    std::chrono::milliseconds stall_after{20000};  // no data for this long: reconnect
    std::chrono::milliseconds retry_step{400};     // the n-th reconnect waits n steps
    std::chrono::milliseconds wait_slice{1000};    // the reader looks for a stall this often
};

class ByteStream {
  public:
    using Block = std::vector<std::uint8_t>;

    // `end` is the inclusive last byte wanted (none: to the end of the resource). Never fails:
    // an HTTP stream starts its first request at once, a file stream opens the file at once, and
    // problems surface from next().
    ByteStream(NetworkThread& network, const std::string& url, std::int64_t start,
               std::optional<std::int64_t> end, std::size_t max_buffered,
               ByteStreamTiming timing = {});
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Blocks until the next block (returned), the end (nothing) or the failure.
    std::expected<std::optional<Block>, StreamError> next();

    // Ends the stream; a reader waiting in next() wakes and gets `cancelled` unless another
    // failure came first.
    void cancel();

    // Length of the whole resource when known (from Content-Range, from Content-Length of a
    // reply from byte 0, or from the file's size).
    std::optional<std::int64_t> total_length() const;

    // Playback streams' and the whole-file prefetch's buffer limits.
    static constexpr std::size_t kWindow = 8 * 1024 * 1024;
    static constexpr std::size_t kWholeFile = 768 * 1024 * 1024;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillet::playback
