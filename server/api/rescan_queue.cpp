/*
 * Passes scan requests from many threads to one reader through a deque and a closed flag, both
 * guarded by one mutex. A condition variable wakes the reader when either changes.
 */
#include "server/api/rescan_queue.hpp"

namespace quillet::api {

bool RescanQueue::send(bool full) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        requests_.push_back(full);
    }
    // Notified after the lock is released, so the woken reader does not run into a mutex still
    // held here.
    ready_.notify_one();
    return true;
}

std::optional<bool> RescanQueue::receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !requests_.empty(); });
    // Tests the queue, not the flag: requests left by close_after_waiting come out before the
    // reader is told to end.
    if (requests_.empty()) return std::nullopt;
    const bool full = requests_.front();
    requests_.pop_front();
    return full;
}

std::vector<bool> RescanQueue::take_waiting() {
    std::lock_guard lock(mutex_);
    std::vector<bool> out(requests_.begin(), requests_.end());
    requests_.clear();
    return out;
}

void RescanQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        requests_.clear();
    }
    ready_.notify_all();
}

void RescanQueue::close_after_waiting() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

bool RescanQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace quillet::api
