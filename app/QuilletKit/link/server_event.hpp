#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/QuilletKit/types/schemas.hpp"

// What the server's WebSocket tells the app, one value per frame, plus the socket's own
// connected and disconnected events.
namespace quillet::kit {

namespace events {
struct Hello {  // "server.hello": every zone's state (its "apiVersion" is not read)
    std::vector<schemas::ZoneState> zones;
};
struct Load {  // "player.load"
    schemas::Track track;
    std::string url;
    std::int64_t startMs = 0;
    bool play = false;
};
struct Preload {  // "player.preload"
    schemas::Track track;
    std::string url;
};
struct Seek {  // "player.seek"
    std::int64_t positionMs = 0;
};
struct Volume {  // "player.volume"
    double volume = 0;
};
struct ZoneState {  // "zone.state"
    schemas::ZoneState zone;
};
struct QueueChanged {  // "queue.changed"
    std::string zoneId;
    std::int64_t version = 0;
};
// "error" with its message, or a frame of a known type whose payload did not decode:
// "cannot decode <type>: <what failed>".
struct Error {
    std::string message;
};
struct CancelPreload {};   // "player.cancelPreload"
struct Play {};            // "player.play"
struct Pause {};           // "player.pause"
struct Stop {};            // "player.stop"
struct LibraryChanged {};  // "library.changed"
struct SourceStatus {};    // "source.status" (its sources are not read)
struct Connected {};       // a connection opened
struct Disconnected {};    // the current connection dropped; a new attempt follows
}  // namespace events

using ServerEvent =
    std::variant<events::Hello, events::Load, events::Preload, events::Seek, events::Volume,
                 events::ZoneState, events::QueueChanged, events::Error, events::CancelPreload,
                 events::Play, events::Pause, events::Stop, events::LibraryChanged,
                 events::SourceStatus, events::Connected, events::Disconnected>;

// The event of one server frame (text or binary, the same JSON). Nothing for a frame that is not
// a JSON object with a text "type", or whose type is none of the server's fourteen (compared
// exactly); an `Error` event for a known type whose payload keys do not decode. Keys that a
// type does not use are ignored.
std::optional<ServerEvent> decodeServerEvent(std::string_view frame);

}  // namespace quillet::kit
