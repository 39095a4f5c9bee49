/*
 * Holds a parsed client message against two length limits, giving the error text or nothing; kinds
 * other than hello and state pass unchecked.
 */
#include "server/api/ws_bounds.hpp"

#include <variant>

#include <fmt/format.h>

#include "core/json/value.hpp"
#include "server/zones/player_name.hpp"

namespace quillet::api::ws {

namespace cm = model::client_message;

std::optional<std::string> refusal(const model::ClientMessage& message) {
    const auto& variant = static_cast<const model::ClientMessage::variant&>(message);
    if (const auto* hello = std::get_if<cm::PlayerHello>(&variant)) {
        if (!zones::fits_player_id_limit(hello->playerId)) {
            return fmt::format("bad message: playerId longer than {} characters",
                               zones::player_id_limit);
        }
    } else if (const auto* state = std::get_if<cm::PlayerState>(&variant)) {
        // The path is written out again to measure it in bytes: 16384 still pass, 16385 are
        // refused, and a missing path passes.
        if (state->signalPath && json::to_string(*state->signalPath).size() > signal_path_limit) {
            return fmt::format("bad message: signalPath longer than {} bytes", signal_path_limit);
        }
    }
    return std::nullopt;
}

}  // namespace quillet::api::ws
