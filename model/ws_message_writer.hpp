#pragma once

#include <string>

#include "model/ws_message.hpp"

namespace quillet::model {

// The text of one WebSocket frame: compact JSON, "type" first, then the members in order.
std::string write_server_message(const ServerMessage& message);

}  // namespace quillet::model
