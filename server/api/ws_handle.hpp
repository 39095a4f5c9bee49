#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/ws_message.hpp"
#include "server/zones/hub.hpp"
#include "server/zones/player.hpp"

namespace quillet::api::ws {

// Carries out one client message read on a WebSocket session; synchronous, run on the blocking
// pool. A `player.hello` registers `player` with the hub; player reports act on the zone of the
// session's player (none before its `player.hello`). Gives the text of the `error` reply, if any.
std::optional<std::string> handle(zones::Hub& hub, const std::optional<std::string>& player_id,
                                  std::uint64_t connection, std::shared_ptr<zones::Player> player,
                                  model::ClientMessage message);

}  // namespace quillet::api::ws
