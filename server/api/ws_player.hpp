#pragma once

#include <functional>
#include <utility>

#include "model/ws_message.hpp"
#include "server/zones/message_queue.hpp"
#include "server/zones/player.hpp"

namespace quillet::api::ws {

// The player of one WebSocket session: each message the hub gives it is written as JSON text into
// an unbounded queue that the session drains to its client. `wake` is called after each message,
// on the hub's thread; it must not block (it posts to the session's loop).
//
// Thread-safe: the hub may call `receive` from any thread; the session alone pops the queue.
class SessionPlayer final : public zones::Player {
  public:
    explicit SessionPlayer(std::function<void()> wake) : queue_(0, std::move(wake)) {}

    void receive(model::ServerMessage message) override;

    zones::MessageQueue& queue() { return queue_; }

  private:
    zones::MessageQueue queue_;
};

}  // namespace quillet::api::ws
