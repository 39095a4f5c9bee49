#pragma once

#include <expected>
#include <string_view>

#include "core/json/read_error.hpp"
#include "model/ws_message.hpp"

namespace quillet::model {

// Reads the text of one WebSocket frame as a client message: an object tagged by "type", or the
// array form ["player.needNext", 12]. Failures of the JSON text and of the "type" tag carry a
// line and column; failures inside a message's own members carry none. No state, no effects.
std::expected<ClientMessage, json::ReadError> read_client_message(std::string_view text);

}  // namespace quillet::model
