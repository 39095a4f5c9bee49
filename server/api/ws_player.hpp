#pragma once

#include <functional>
#include <utility>

#include "model/ws_message.hpp"
#include "server/zones/message_queue.hpp"
#include "server/zones/player.hpp"

namespace quillet::api::ws {

// The player of one WebSocket session: each message the hub gives it is written as JSON text into
// a queue that the session drains to its client. The queue holds as many messages as a broadcast
// subscription: a client that stops reading loses the oldest, as it loses broadcasts. Once the
// session has ended (`queue().close()`), messages are dropped, also while the hub still holds
// this player. `wake` is called as the queue's wake (for a message that finds it empty), on the
// hub's thread; it must not block (it posts to the session's loop).
//
// Thread-safe: the hub may call `receive` from any thread; the session alone pops the queue.
class SessionPlayer final : public zones::Player {
  public:
    explicit SessionPlayer(std::function<void()> wake)
        : queue_(zones::BroadcastChannel::capacity, std::move(wake)) {}

    void receive(model::ServerMessage message) override;

    zones::MessageQueue& queue() { return queue_; }

  private:
    zones::MessageQueue queue_;
};

}  // namespace quillet::api::ws
