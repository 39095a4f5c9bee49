/*
 * Callers append jobs under the mutex and wake one worker, which runs jobs and the repeating call
 * unlocked, so either may post more. Waiting jobs go before a due tick, and the stop flag is
 * checked before each.
 */
#include "app/PlaybackKit/engine/control_queue.hpp"

#include <pthread.h>

#include <future>

namespace quillet::playback {

ControlQueue::ControlQueue(std::optional<std::chrono::milliseconds> interval,
                           std::function<void()> repeating)
    : interval_(interval), repeating_(std::move(repeating)), thread_([this] { run(); }) {}

ControlQueue::~ControlQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ControlQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void ControlQueue::waitIdle() {
    std::promise<void> done;
    auto future = done.get_future();
    // Runs after the jobs posted earlier, since order is kept; called from a job, this would wait
    // on its own thread forever.
    post([&done] { done.set_value(); });
    future.wait();
}

void ControlQueue::run() {
    pthread_setname_np(pthread_self(), "quillet.control");
    auto nextTick = std::chrono::steady_clock::now() + interval_.value_or(std::chrono::hours(1));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (!interval_) {
            changed_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextTick) {
            nextTick += *interval_;
            // At 100 ms, a tick due at 200 but run at 250 leaves the next at 300; run at 350, it
            // skips to 450.
            if (nextTick < std::chrono::steady_clock::now())
                nextTick = std::chrono::steady_clock::now() + *interval_;
            lock.unlock();
            repeating_();
            lock.lock();
            continue;
        }
        changed_.wait_until(lock, nextTick);
    }
}

}  // namespace quillet::playback
