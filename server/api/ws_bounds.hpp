#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/ws_message.hpp"

namespace quillet::api::ws {

// The most bytes of a player's signal path, written as compact JSON, that the server passes on:
// it goes out in every `zone.state` of the zone and in every client's `server.hello`.
inline constexpr std::size_t signal_path_limit = 16 * 1024;

// What a session refuses of a message it could read, before anything of it is carried out: a
// `player.hello` whose playerId is longer than the hub takes (zones::player_id_limit), a
// `player.state` whose signalPath is longer than `signal_path_limit`. Gives the text of the
// `error` reply, or none when the message is taken. Pure; any thread.
std::optional<std::string> refusal(const model::ClientMessage& message);

}  // namespace quillet::api::ws
