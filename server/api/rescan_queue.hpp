#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace quillet::api {

// The requests for a scan: an unbounded first-in-first-out queue of flags (true asks for a full
// rescan). Many senders, one reader (the scan loop). Sending never blocks and never waits for the
// scan.
class RescanQueue {
  public:
    // False when the queue is closed (its reader has ended); the request is then dropped.
    bool send(bool full);

    // Waits for the next request; none once the queue is closed.
    std::optional<bool> receive();
    // Every request already waiting, without waiting for more.
    std::vector<bool> take_waiting();

    // Ends the queue: `receive` gives none from now on (waiting requests are dropped), `send`
    // refuses. Called when the reader goes away.
    void close();
    // Ends the queue for the senders only: `send` refuses, while `receive` still gives the
    // requests already waiting, then none.
    void close_after_waiting();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<bool> requests_;
    bool closed_ = false;
};

}  // namespace quillet::api
