#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The in-process queues between the zone hub and the WebSocket sessions: a message text is
// written once and shared by every queue it goes into.
namespace quillet::zones {

using MessageText = std::shared_ptr<const std::string>;

// One reader's queue of message texts. Writers never wait: an unbounded queue grows, a bounded
// one drops its oldest message and counts it.
//
// The reader is woken through `wake`, called on the writer's thread outside the queue's lock; it
// must not block (it posts to the reader's loop). It is called only for the first message after
// the reader found the queue empty (`pop` gave std::monostate), not for the ones that follow: so
// once woken, the reader pops until the queue is empty before it waits again, and any message
// pushed after that empty `pop` wakes it anew.
//
// Thread-safe: any thread may push; one reader pops.
class MessageQueue {
  public:
    // The reader fell behind and this many messages were lost.
    struct Lagged {
        std::uint64_t n = 0;
    };
    using Item = std::variant<std::monostate, MessageText, Lagged>;

    // `capacity` 0 is unbounded.
    MessageQueue(std::size_t capacity, std::function<void()> wake)
        : capacity_(capacity), wake_(std::move(wake)) {}

    void push(MessageText text);
    // The next item: first a lag report when messages were lost, then the oldest message held;
    // std::monostate when empty.
    Item pop();
    // The reader has gone: the messages held are dropped, and so is every later one.
    void close();

  private:
    const std::size_t capacity_;
    const std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<MessageText> items_;
    std::uint64_t lost_ = 0;
    bool reader_woken_ = false;  // woken, and has not found the queue empty since
    bool closed_ = false;
};

// The broadcast channel: every subscriber gets its own bounded queue. A subscription ends when its
// queue is dropped. Sending never waits for a subscriber and finds none when nobody listens.
class BroadcastChannel {
  public:
    static constexpr std::size_t capacity = 256;

    std::shared_ptr<MessageQueue> subscribe(std::function<void()> wake);
    void send(MessageText text);

  private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<MessageQueue>> subscribers_;
};

}  // namespace quillet::zones
