#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillet::playback {

// A serial queue on a thread of its own: jobs run one at a time in the order they were posted,
// interleaved with an optional repeating job. Destroying the queue runs no further job and joins
// the thread.
class ControlQueue {
  public:
    // `interval` and `repeating` together give the repeating job (first run one interval after
    // construction); without an interval nothing repeats.
    ControlQueue(std::optional<std::chrono::milliseconds> interval,
                 std::function<void()> repeating);
    ~ControlQueue();
    ControlQueue(const ControlQueue&) = delete;
    ControlQueue& operator=(const ControlQueue&) = delete;

    void post(std::function<void()> job);
    // Returns once every job posted before the call has run.
    void waitIdle();

  private:
    void run();

    std::optional<std::chrono::milliseconds> interval_;
    std::function<void()> repeating_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillet::playback
