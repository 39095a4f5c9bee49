#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/api/hub.hpp"
#include "server/api/message_queue.hpp"
#include "server/model/ws_message.hpp"

namespace quillet::api::ws {

// Carries out one client message read on a WebSocket session; synchronous, run on the blocking
// pool. Player reports act on the zone of the session's player (none before its
// `player.hello`). Gives the text of the `error` reply, if any.
std::optional<std::string> handle(Hub& hub, const std::optional<std::string>& player_id,
                                  std::uint64_t connection, std::shared_ptr<MessageQueue> sender,
                                  model::ClientMessage message);

}  // namespace quillet::api::ws
