#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "app/PlaybackKit/decoding/byte_stream.hpp"

class QNetworkReply;

// The state a byte stream's reader, its owner and its network side share. Every field is read
// and written under `mutex`, except the network side's own fields, which only the network thread
// touches.
namespace quillet::playback {

using Clock = std::chrono::steady_clock;

struct ByteStream::Shared : std::enable_shared_from_this<ByteStream::Shared> {
    NetworkThread* network = nullptr;
    ByteStreamTiming timing;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Block> chunks;
    std::size_t buffered = 0;
    bool finished = false;
    std::optional<StreamError> failure;
    bool suspended = false;
    bool has_task = false;
    std::uint64_t task = 0;  // number of the transfer in progress; older ones are ignored
    std::string url;
    std::optional<std::int64_t> end;
    std::size_t max_buffered = 0;
    std::int64_t offset = 0;
    int retries = 0;
    Clock::time_point last_activity = Clock::now();
    std::optional<std::int64_t> total;

    // File mode.
    bool file_mode = false;
    int fd = -1;
    std::int64_t file_end = 0;

    // Network side (network thread only).
    QNetworkReply* reply = nullptr;
    bool responded = false;
    bool completion_waiting = false;  // the transfer ended while suspended with data unread

    // All of these are called with `mutex` held.
    void open_request();
    bool reconnect_after(const StreamError& error);
    void resume_transfer();
    // The bytes wanted have all arrived.
    bool complete() const;
};

// Network side entry points (network thread).
void start_transfer(const std::shared_ptr<ByteStream::Shared>& shared, std::uint64_t task);
void drop_transfer(ByteStream::Shared& shared);
void read_transfer(const std::shared_ptr<ByteStream::Shared>& shared, std::uint64_t task);

}  // namespace quillet::playback
