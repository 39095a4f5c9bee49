/*
 * Implements the reader's and owner's side of a stream, over HTTP or from a file. For HTTP, work
 * on the transfer is posted to the network thread, while next() takes queued blocks, restarts a
 * held transfer and watches for stalls. Raising `task` is what detaches an old transfer, both on a
 * reconnect and on cancel(). File mode has no queue: next() reads straight from the descriptor.
 */
#include "app/PlaybackKit/decoding/byte_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QUrl>
#include <cerrno>
#include <cstring>

#include "app/PlaybackKit/decoding/byte_stream_shared.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "core/log/log.hpp"

namespace quillet::playback {

namespace {

constexpr std::int64_t kFileBlock = 256 * 1024;

bool is_http(const std::string& url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string local_path(const std::string& url) {
    // Only file URLs go through QUrl, so a plain path keeps characters such as '%' and '#' as they
    // are.
    if (url.starts_with("file:"))
        return QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
    return url;
}

void open_file(ByteStream::Shared& s, std::int64_t start) {
    s.file_mode = true;
    s.offset = start;
    s.fd = ::open(local_path(s.url).c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = s.fd < 0 ? -1 : ::lseek(s.fd, 0, SEEK_END);
    if (size < 0) {
        // A failed open or seek is reported as HTTP 404, and next() delivers it.
        s.failure = StreamError{StreamError::Kind::http, 404, {}};
        return;
    }
    s.total = size;
    // file_end is exclusive while `end` is inclusive: an end of 41 gives 42, or 30 if the file has
    // only 30 bytes.
    s.file_end = std::min<std::int64_t>(s.end.value_or(size - 1) + 1, size);
}

std::expected<std::optional<ByteStream::Block>, StreamError> read_file(ByteStream::Shared& s) {
    if (s.failure) return std::unexpected(*s.failure);
    if (s.fd < 0 || s.offset >= s.file_end) return std::nullopt;
    ByteStream::Block block(static_cast<std::size_t>(std::min(s.file_end - s.offset, kFileBlock)));
    // pread takes its position from s.offset, so the earlier seek to the end has no effect here.
    // The caller holds the mutex, which keeps cancel() from closing the descriptor during the
    // read.
    const ssize_t n = ::pread(s.fd, block.data(), block.size(), s.offset);
    if (n < 0)
        return std::unexpected(StreamError{StreamError::Kind::file, 0, std::strerror(errno)});
    if (n == 0) return std::nullopt;
    block.resize(static_cast<std::size_t>(n));
    s.offset += n;
    return block;
}

}  // namespace

void ByteStream::Shared::open_request() {
    ++task;
    has_task = true;
    suspended = false;
    responded = false;
    last_activity = Clock::now();
    network->post([self = weak_from_this(), id = task] {
        if (auto shared = self.lock()) start_transfer(shared, id);
    });
}

bool ByteStream::Shared::reconnect_after(const StreamError& error) {
    // Values 0 to 3 pass, which allows four reconnects; the fifth call returns false and leaves it
    // to the caller to record the failure.
    if (retries > 3 || failure) return false;
    ++retries;
    ++task;  // what the old transfer still reports is ignored
    has_task = false;
    network->post([self = shared_from_this()] { drop_transfer(*self); });
    log::get("playback")
        ->warn("Quillet stream: {}; retry {} from byte {}", error.text(), retries, offset);
    network->post(
        [self = weak_from_this()] {
            // The stream may have been cancelled or destroyed during the delay, so its state is
            // checked again under the lock before a new request starts.
            auto shared = self.lock();
            if (!shared) return;
            std::lock_guard lock(shared->mutex);
            if (!shared->failure && !shared->finished && !shared->has_task) {
                shared->open_request();
            }
        },
        timing.retry_step * retries);
    return true;
}

void ByteStream::Shared::resume_transfer() {
    suspended = false;
    // Time spent suspended must not count as a stall; without this reset, a reader that paused
    // longer than stall_after could trigger a reconnect at once.
    last_activity = Clock::now();
    network->post([self = weak_from_this(), id = task] {
        if (auto shared = self.lock()) read_transfer(shared, id);
    });
}

bool ByteStream::Shared::complete() const {
    // `offset` is the next byte wanted, so a range ending at 41 is complete at 42. With neither
    // `end` nor `total` known, the answer is false.
    if (end && offset > *end) return true;
    return total && offset >= *total;
}

ByteStream::ByteStream(NetworkThread& network, const std::string& url, std::int64_t start,
                       std::optional<std::int64_t> end, std::size_t max_buffered,
                       ByteStreamTiming timing)
    : shared_(std::make_shared<Shared>()) {
    Shared& s = *shared_;
    s.network = &network;
    s.timing = timing;
    s.url = url;
    s.end = end;
    s.max_buffered = max_buffered;
    s.offset = start;
    // open_request() requires the mutex, and the network thread may act on the posted request
    // before the constructor returns.
    std::lock_guard lock(s.mutex);
    if (is_http(url)) {
        s.open_request();
    } else {
        open_file(s, start);
    }
}

ByteStream::~ByteStream() {
    cancel();
}

std::expected<std::optional<ByteStream::Block>, StreamError> ByteStream::next() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (s.file_mode) return read_file(s);
    while (true) {
        if (!s.chunks.empty()) {
            Block block = std::move(s.chunks.front());
            s.chunks.pop_front();
            s.buffered -= block.size();
            // Resuming at half the limit rather than just below it avoids switching on and off
            // with every block: with 8 MiB, the transfer restarts below 4 MiB.
            if (s.suspended && s.buffered < s.max_buffered / 2) s.resume_transfer();
            return block;
        }
        if (s.finished) {
            if (s.failure) return std::unexpected(*s.failure);
            return std::nullopt;
        }
        if (s.failure) return std::unexpected(*s.failure);
        s.wake.wait_for(lock, s.timing.wait_slice);
        // A suspended transfer is quiet on purpose, and has_task is false while a retry is
        // pending, so neither counts as a stall. If no retry is left, the failure set here is
        // returned on the next pass.
        if (s.chunks.empty() && !s.finished && !s.failure && !s.suspended && s.has_task &&
            Clock::now() - s.last_activity > s.timing.stall_after) {
            const StreamError stalled{StreamError::Kind::stalled, 0, {}};
            if (!s.reconnect_after(stalled)) s.failure = stalled;
        }
    }
}

void ByteStream::cancel() {
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.failure) s.failure = StreamError::cancelled();
        s.wake.notify_all();
        if (s.fd >= 0) {
            ::close(s.fd);
            s.fd = -1;
        }
        if (s.file_mode) return;
        ++s.task;
        s.has_task = false;
    }
    // The strong reference keeps Shared alive until the network thread has dropped the transfer,
    // even when the destructor made this call; a weak one could expire first.
    s.network->post([self = shared_] { drop_transfer(*self); });
}

std::optional<std::int64_t> ByteStream::total_length() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->total;
}

}  // namespace quillet::playback
