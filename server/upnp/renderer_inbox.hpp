#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "model/ws_message.hpp"
#include "server/zones/player.hpp"

namespace quillet::upnp {

// A renderer driver's player as the hub sees it: an unbounded queue of the zone's player
// messages, read by the driver's thread.
//
// Thread-safe: the hub pushes from any thread; the driver's thread alone pops and waits.
class RendererInbox final : public zones::Player {
  public:
    void receive(model::ServerMessage message) override;

    std::optional<model::ServerMessage> pop();
    // Returns when a message is waiting or `limit` has passed.
    void wait(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<model::ServerMessage> messages_;
};

}  // namespace quillet::upnp
