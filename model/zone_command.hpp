#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "model/zone.hpp"

// The request that controls one zone, tagged by "command".
namespace quillet::model {

namespace zone_command {

struct Play {};
struct Pause {};
struct PlayPause {};
struct Stop {};
struct Next {};
struct Previous {};
struct Seek {
    std::int64_t positionMs = 0;
};
struct PlayTracks {
    std::vector<std::int64_t> trackIds;
    std::optional<std::int64_t> startIndex;  // none starts with the first
};
struct AddToQueue {
    std::vector<std::int64_t> trackIds;
    QueueMode mode = QueueMode::next;
};
struct JumpTo {
    std::int64_t index = 0;
};
struct Remove {
    std::vector<std::int64_t> positions;
};
struct Move {
    std::int64_t from = 0;
    std::int64_t to = 0;
};
struct ClearQueue {};
struct SetShuffle {
    bool shuffle = false;
};
struct SetRepeat {
    RepeatMode repeat = RepeatMode::off;
};
struct SetVolume {
    double volume = 0;
};
struct SetAutoplay {
    bool autoplay = false;
};

}  // namespace zone_command

// The alternatives are in command-number order: the index of a command is its number.
struct ZoneCommand
    : std::variant<zone_command::Play, zone_command::Pause, zone_command::PlayPause,
                   zone_command::Stop, zone_command::Next, zone_command::Previous,
                   zone_command::Seek, zone_command::PlayTracks, zone_command::AddToQueue,
                   zone_command::JumpTo, zone_command::Remove, zone_command::Move,
                   zone_command::ClearQueue, zone_command::SetShuffle, zone_command::SetRepeat,
                   zone_command::SetVolume, zone_command::SetAutoplay> {
    using variant::variant;
};

// The "command" names, by command number.
inline constexpr std::array<std::string_view, 17> zone_command_names = {
    "play",       "pause",      "playPause",  "stop",      "next",        "previous",
    "seek",       "playTracks", "addToQueue", "jumpTo",    "remove",      "move",
    "clearQueue", "setShuffle", "setRepeat",  "setVolume", "setAutoplay",
};

}  // namespace quillet::model
