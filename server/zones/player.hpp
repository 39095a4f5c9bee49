#pragma once

#include "model/ws_message.hpp"

namespace quillet::zones {

// A connected player as the hub reaches it: the hub hands it the messages for its zone
// (`player.load`, `player.play`, `player.volume`, ...) as values, in the order the zone's
// effects give them.
//
// The hub calls `receive` on the thread that runs the zone operation (a blocking-pool thread, or
// whatever thread called the hub, such as a renderer's own), with none of the hub's locks held.
// Operations on the same zone may run on several threads at once, so calls may come concurrently
// and the implementation must be thread-safe. It must not block either: it queues the message or
// hands it to its own loop and returns.
//
// The hub keeps its reference until the player is unregistered or replaced by a newer connection
// of the same player. A call that had already started may still arrive after that, so a player
// whose connection is gone takes such messages and drops them.
class Player {
  public:
    virtual ~Player() = default;

    virtual void receive(model::ServerMessage message) = 0;
};

}  // namespace quillet::zones
