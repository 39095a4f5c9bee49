/*
 * Hands player messages to the driver's thread in arrival order. wait only sleeps and takes
 * nothing, so a pop has to follow it.
 */
#include "server/upnp/renderer_inbox.hpp"

#include <utility>

namespace quillet::upnp {

void RendererInbox::receive(model::ServerMessage message) {
    {
        const std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    arrived_.notify_one();
}

std::optional<model::ServerMessage> RendererInbox::pop() {
    const std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    model::ServerMessage message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

void RendererInbox::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a message queued before the call returns at
    // once.
    arrived_.wait_for(lock, limit, [this] { return !messages_.empty(); });
}

}  // namespace quillet::upnp
