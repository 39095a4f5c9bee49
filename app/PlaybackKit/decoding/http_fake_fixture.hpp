#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Test support: a small HTTP/1.1 server on 127.0.0.1 whose every answer the test decides,
// including answers that break off, lie about their length or stall.
namespace quillet::playback::testing {

struct FakeRequest {
    std::string target;
    std::optional<std::string> range;  // the Range header's value
};

struct FakeReply {
    std::string head;  // status line and headers, without the blank line
    std::vector<std::uint8_t> body;
    std::optional<std::size_t> cut_after;  // send only this many body bytes, then close
    bool stall = false;                    // after sending, hold the connection open silently
    // After sending, wait this long before closing, so that the client reads what was sent before
    // it sees the close (which could drop bytes still unread in its socket).
    std::chrono::milliseconds close_after{0};
    bool no_answer = false;  // close the connection without sending anything
    // After this many body bytes, hold the rest back for `pause_for` (a server slow to go on
    // after its first bytes).
    std::optional<std::size_t> pause_after = std::nullopt;
    std::chrono::milliseconds pause_for{0};
};

// A reply to a Range request over `resource` as a well-behaved server gives it (200 without a
// Range header, 206 with one).
FakeReply ranged_reply(const FakeRequest& request, const std::vector<std::uint8_t>& resource);

class FakeHttpServer {
  public:
    using Handler = std::function<FakeReply(const FakeRequest&, int index)>;

    explicit FakeHttpServer(Handler handler);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::string url(const std::string& path = "/audio") const;
    std::vector<FakeRequest> requests() const;

  private:
    void accept_loop();
    void serve(int fd);
    // Forgets and closes a connection.
    void close_connection(int fd);

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<FakeRequest> requests_;
    std::vector<int> open_fds_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quillet::playback::testing
