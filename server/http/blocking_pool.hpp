#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace quillet::http {

// The threads that run blocking work: handlers, catalogue calls, file reads. Elastic: a job that
// finds no idle thread starts a new one, so a long scan or tag write never holds up a short
// catalogue call; a thread that has had nothing to do for `idle_timeout` ends.
//
// Any thread may submit. The destructor stops taking new work, lets every submitted job run to its
// end and waits for all threads.
class BlockingPool {
  public:
    using Job = std::move_only_function<void()>;

    explicit BlockingPool(std::size_t max_threads = 512,
                          std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    ~BlockingPool();

    // Queues the job; false once the pool is shutting down (the job is then dropped).
    bool submit(Job job);

    // Runs the queued and running jobs to their end and ends every thread; later submits fail.
    void shutdown();

    std::size_t thread_count() const;

  private:
    void worker();

    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_exited_;
    std::deque<Job> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace quillet::http
