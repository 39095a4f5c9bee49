/*
 * Defines the two sets of WebSocket messages as one struct per message, joined into a variant for
 * each direction. The kind of a message is the index of its alternative, and an array beside each
 * variant gives the "type" text for that index. The reader goes from text to index to alternative,
 * so variant and array have to keep the same order. The structs themselves don't store their type.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/value.hpp"
#include "model/source.hpp"
#include "model/track.hpp"
#include "model/zone.hpp"
#include "model/zone_command.hpp"

// The messages on the WebSocket: what players and controllers send, and what the server sends.
namespace quillet::model {

// What a player can output; the server reads it and keeps none of it.
struct PlayerCapabilities {
    std::optional<std::int64_t> maxSampleRate;
    std::optional<std::int64_t> maxBitsPerSample;
    bool softwareVolume = false;
};

namespace client_message {

// The device and the capabilities are optional, so a player can register without stating either.
struct PlayerHello {
    std::string playerId;
    std::string name;
    std::string kind;
    std::optional<std::string> outputDevice;
    std::optional<PlayerCapabilities> capabilities;
};
struct PlayerState {
    PlayState state = PlayState::stopped;
    std::optional<std::int64_t> trackId;
    std::int64_t positionMs = 0;
    std::optional<double> volume;
    std::optional<json::Value> signalPath;  // passed on unread
};
// This struct and the two after it have the same single member but remain separate types: the
// alternative held is what tells the messages apart.
struct PlayerNeedNext {
    std::int64_t trackId = 0;
};
struct PlayerTrackStarted {
    std::int64_t trackId = 0;
};
struct PlayerTrackEnded {
    std::int64_t trackId = 0;
};
struct PlayerError {
    std::optional<std::int64_t> trackId;
    std::string message;
};
// "zone.command": the zone id and the command's own keys in one object.
struct ZoneCommand {
    std::string zoneId;
    // Qualified because the plain name would mean the enclosing struct here. The two parts share
    // one JSON object but are read separately, so this struct gets its own reading function
    // instead of a field list.
    model::ZoneCommand command;
};

}  // namespace client_message

// A type of its own rather than an alias, with the variant's constructors inherited so that any
// alternative converts to it. The reader selects alternatives by index, so moving one means moving
// its name in client_message_types and its case in the reader.
struct ClientMessage
    : std::variant<client_message::PlayerHello, client_message::PlayerState,
                   client_message::PlayerNeedNext, client_message::PlayerTrackStarted,
                   client_message::PlayerTrackEnded, client_message::PlayerError,
                   client_message::ZoneCommand> {
    using variant::variant;
};

// The "type" values, in the order of the alternatives.
inline constexpr std::array<std::string_view, 7> client_message_types = {
    "player.hello",      "player.state", "player.needNext", "player.trackStarted",
    "player.trackEnded", "player.error", "zone.command",
};

namespace server_message {

struct ServerHello {
    std::uint32_t apiVersion = 1;
    std::vector<ZoneState> zones;
};
struct PlayerLoad {
    Track track;
    std::string url;  // a path on this server
    std::int64_t startMs = 0;
    bool play = false;
};
struct PlayerPreload {
    Track track;
    std::string url;
};
// Empty structs are enough for messages whose kind says everything; being distinct types, they can
// still be told apart in the variant.
struct PlayerCancelPreload {};
struct PlayerPlay {};
struct PlayerPause {};
struct PlayerStop {};
struct PlayerSeek {
    std::int64_t positionMs = 0;
};
struct PlayerVolume {
    double volume = 0;  // written as null when not finite
};
struct ZoneStateChanged {
    ZoneState zone;
};
// Carries the zone and a version number, not the queue's contents.
struct QueueChanged {
    std::string zoneId;
    std::int64_t version = 0;
};
struct LibraryChanged {};
struct SourceStatus {
    std::vector<Source> sources;
};
struct Error {
    std::string message;
};

}  // namespace server_message

struct ServerMessage
    : std::variant<server_message::ServerHello, server_message::PlayerLoad,
                   server_message::PlayerPreload, server_message::PlayerCancelPreload,
                   server_message::PlayerPlay, server_message::PlayerPause,
                   server_message::PlayerStop, server_message::PlayerSeek,
                   server_message::PlayerVolume, server_message::ZoneStateChanged,
                   server_message::QueueChanged, server_message::LibraryChanged,
                   server_message::SourceStatus, server_message::Error> {
    using variant::variant;
};

// Follows the order of the ServerMessage alternatives: index 7, for example, is "player.seek" here
// and PlayerSeek there. An entry inserted in only one of the two lists would give every later
// message the wrong type text.
inline constexpr std::array<std::string_view, 14> server_message_types = {
    "server.hello",  "player.load",  "player.preload", "player.cancelPreload",
    "player.play",   "player.pause", "player.stop",    "player.seek",
    "player.volume", "zone.state",   "queue.changed",  "library.changed",
    "source.status", "error",
};

}  // namespace quillet::model
