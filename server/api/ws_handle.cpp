/*
 * Carries out a client message by visiting it with `Handle`, which has one overload for each kind.
 * Reports about playback go through `report` to the zone of the session's player, while a zone
 * command names its zone itself. What an overload returns is the error text for the client, or
 * nothing.
 */
#include "server/api/ws_handle.hpp"

#include <fmt/format.h>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"

namespace quillet::api::ws {

namespace {

namespace cm = model::client_message;

constexpr std::string_view hello_first = "send player.hello first";

struct Handle {
    zones::Hub& hub;
    const std::optional<std::string>& player_id;
    std::uint64_t connection;
    std::shared_ptr<zones::Player>& player;

    // Without a player id there is no zone to act on, so `change` is not run and the client is
    // told to send its hello.
    std::optional<std::string> report(const zones::Hub::ZoneChange& change) const {
        if (!player_id) return std::string(hello_first);
        hub.from_player(*player_id, change);
        return std::nullopt;
    }

    std::optional<std::string> operator()(cm::PlayerHello& m) const {
        // Moves the pointer out of the parameter of `handle`, which lives for one message only.
        hub.register_player(m.playerId, m.name, m.kind, connection, std::move(player));
        return std::nullopt;
    }
    std::optional<std::string> operator()(cm::PlayerState& m) const {
        return report([&](zones::Zone& zone) {
            return zone.player_state(m.state, m.trackId, m.positionMs, m.volume,
                                     std::move(m.signalPath));
        });
    }
    std::optional<std::string> operator()(const cm::PlayerNeedNext& m) const {
        return report([&](zones::Zone& zone) { return zone.need_next(m.trackId); });
    }
    std::optional<std::string> operator()(const cm::PlayerTrackStarted& m) const {
        return report([&](zones::Zone& zone) { return zone.track_started(m.trackId); });
    }
    std::optional<std::string> operator()(const cm::PlayerTrackEnded& m) const {
        return report([&](zones::Zone& zone) { return zone.track_ended(m.trackId); });
    }
    // Only logged, so it needs no hello first. Id and message come from the client and are escaped
    // for the log.
    std::optional<std::string> operator()(const cm::PlayerError& m) const {
        log::get("quillet_api::ws")
            ->warn("player error player_id={} track_id={} message={}",
                   player_id ? log::escaped(*player_id) : std::string("none"),
                   m.trackId ? fmt::to_string(*m.trackId) : std::string("none"),
                   log::escaped(m.message));
        return std::nullopt;
    }
    std::optional<std::string> operator()(const cm::ZoneCommand& m) const {
        // A true result from the hub means that it did not know the zone.
        if (hub.command(m.zoneId, m.command)) return fmt::format("unknown zone {}", m.zoneId);
        return std::nullopt;
    }
};

}  // namespace

std::optional<std::string> handle(zones::Hub& hub, const std::optional<std::string>& player_id,
                                  std::uint64_t connection, std::shared_ptr<zones::Player> player,
                                  model::ClientMessage message) {
    // The message is visited as mutable, so that a signal path can be moved out instead of copied.
    return std::visit(Handle{hub, player_id, connection, player},
                      static_cast<model::ClientMessage::variant&>(message));
}

}  // namespace quillet::api::ws
