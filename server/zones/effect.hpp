#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// What a zone operation asks the zone hub to do, in the order the hub is to do it.
namespace quillet::zones {

namespace effect {

// Send the track to the player, starting at `start_ms`; `play` false prepares it paused.
struct Load {
    bool play = false;
    std::int64_t track_id = 0;
    std::int64_t start_ms = 0;
    friend bool operator==(const Load&, const Load&) = default;
};
struct Preload {
    std::int64_t track_id = 0;
    friend bool operator==(const Preload&, const Preload&) = default;
};
struct CancelPreload {
    friend bool operator==(const CancelPreload&, const CancelPreload&) = default;
};
struct Play {
    friend bool operator==(const Play&, const Play&) = default;
};
struct Pause {
    friend bool operator==(const Pause&, const Pause&) = default;
};
struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
};
struct Seek {
    std::int64_t position_ms = 0;
    friend bool operator==(const Seek&, const Seek&) = default;
};
struct Volume {
    double volume = 0;
    friend bool operator==(const Volume&, const Volume&) = default;
};
// Broadcast the zone's state to every client.
struct ZoneChanged {
    friend bool operator==(const ZoneChanged&, const ZoneChanged&) = default;
};
// Broadcast that the queue has a new version.
struct QueueChanged {
    friend bool operator==(const QueueChanged&, const QueueChanged&) = default;
};
// Store the zone's row, and with `with_queue` its queue too.
struct Persist {
    bool with_queue = false;
    friend bool operator==(const Persist&, const Persist&) = default;
};
// A play of this track; no `played_ms` means it played to its end.
struct RecordPlay {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> played_ms;
    friend bool operator==(const RecordPlay&, const RecordPlay&) = default;
};
// Fetch autoplay tracks like these seeds (the current track first) and hand them back to
// Zone::append_auto.
struct Autoplay {
    std::vector<std::int64_t> seeds;
    friend bool operator==(const Autoplay&, const Autoplay&) = default;
};

}  // namespace effect

using Effect =
    std::variant<effect::Load, effect::Preload, effect::CancelPreload, effect::Play, effect::Pause,
                 effect::Stop, effect::Seek, effect::Volume, effect::ZoneChanged,
                 effect::QueueChanged, effect::Persist, effect::RecordPlay, effect::Autoplay>;
using Effects = std::vector<Effect>;

}  // namespace quillet::zones
