#include "server/http/blocking_pool.hpp"

#include <thread>

namespace quillet::http {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
    shutdown();
}

bool BlockingPool::submit(Job job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    // Idle threads that are already woken for earlier jobs count as busy, so each queued job beyond
    // the idle ones gets a thread of its own.
    if (idle_ >= jobs_.size()) {
        work_ready_.notify_one();
    } else if (threads_ < max_threads_) {
        ++threads_;
        std::thread([this] { worker(); }).detach();
    } else {
        work_ready_.notify_one();
    }
    return true;
}

void BlockingPool::shutdown() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    all_exited_.wait(lock, [this] { return threads_ == 0; });
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void BlockingPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
                // A job answers its own failures; one that escapes must not end the process.
            }
            job = nullptr;  // what the job holds goes before the next wait
            lock.lock();
            continue;
        }
        if (stopping_) break;
        ++idle_;
        const bool woken = work_ready_.wait_for(lock, idle_timeout_,
                                                [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (!woken) break;
    }
    --threads_;
    // Notified under the lock: the destructor cannot return (and free the mutex) before this thread
    // has released it, and the thread touches nothing of the pool after that.
    all_exited_.notify_all();
}

}  // namespace quillet::http
