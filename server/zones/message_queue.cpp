/*
 * Passes message texts from writer threads to the reader of each queue: send pushes one shared
 * text into every live subscriber's queue, and pop takes it out again. The two sides meet in
 * reader_woken_, which push sets and only a pop that finds nothing clears. The locks cover the
 * shared state alone; wake functions run after they are released.
 */
#include "server/zones/message_queue.hpp"

#include <utility>

namespace quillet::zones {

void MessageQueue::push(MessageText text) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        if (capacity_ != 0 && items_.size() == capacity_) {
            items_.pop_front();
            ++lost_;
        }
        items_.push_back(std::move(text));
        if (std::exchange(reader_woken_, true)) return;
    }
    if (wake_) wake_();
}

MessageQueue::Item MessageQueue::pop() {
    std::lock_guard lock(mutex_);
    if (lost_ != 0) return Lagged{std::exchange(lost_, 0)};
    if (items_.empty()) {
        reader_woken_ = false;
        return std::monostate{};
    }
    MessageText text = std::move(items_.front());
    items_.pop_front();
    return text;
}

void MessageQueue::close() {
    // Declared before the lock, so it is destroyed after the unlock and the texts are freed
    // outside the mutex.
    std::deque<MessageText> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    lost_ = 0;
    dropped.swap(items_);
}

std::shared_ptr<MessageQueue> BroadcastChannel::subscribe(std::function<void()> wake) {
    auto queue = std::make_shared<MessageQueue>(capacity, std::move(wake));
    std::lock_guard lock(mutex_);
    subscribers_.push_back(queue);
    return queue;
}

void BroadcastChannel::send(MessageText text) {
    // Holds the queues alive while they are pushed to, after the channel's lock is released.
    std::vector<std::shared_ptr<MessageQueue>> targets;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
        targets.reserve(subscribers_.size());
        for (const auto& weak : subscribers_) {
            if (auto queue = weak.lock()) targets.push_back(std::move(queue));
        }
    }
    for (const auto& queue : targets)
        queue->push(text);
}

}  // namespace quillet::zones
