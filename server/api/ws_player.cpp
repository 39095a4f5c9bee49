/*
 * Writes the JSON on the caller's thread, so the queue holds finished text ready to send.
 */
#include "server/api/ws_player.hpp"

#include <memory>
#include <string>

#include "model/ws_message_writer.hpp"

namespace quillet::api::ws {

void SessionPlayer::receive(model::ServerMessage message) {
    queue_.push(std::make_shared<const std::string>(model::write_server_message(message)));
}

}  // namespace quillet::api::ws
