#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "app/QuilletKit/types/client_enums.hpp"
#include "app/QuilletKit/types/json_value.hpp"

// The commands that control a zone, as the app sends them.
namespace quillet::kit {

namespace zone_commands {
struct Play {};
struct Pause {};
struct PlayPause {};
struct Stop {};
struct Next {};
struct Previous {};
struct ClearQueue {};
struct Seek {
    std::int64_t positionMs = 0;
};
struct PlayTracks {
    std::vector<std::int64_t> trackIds;
    std::int64_t startIndex = 0;
};
struct AddToQueue {
    std::vector<std::int64_t> trackIds;
    QueueMode mode = QueueMode::end;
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
}  // namespace zone_commands

// One zone command. Values go to the server as given, without checks: the server decides.
// Two commands are equal when they are the same command with equal arguments (a NaN volume is
// equal to nothing).
class ZoneCommand {
  public:
    using Value =
        std::variant<zone_commands::Seek, zone_commands::PlayTracks, zone_commands::AddToQueue,
                     zone_commands::JumpTo, zone_commands::Remove, zone_commands::Move,
                     zone_commands::SetShuffle, zone_commands::SetRepeat, zone_commands::SetVolume,
                     zone_commands::SetAutoplay, zone_commands::Play, zone_commands::Pause,
                     zone_commands::PlayPause, zone_commands::Stop, zone_commands::Next,
                     zone_commands::Previous, zone_commands::ClearQueue>;

    template <class Command>
    requires std::is_constructible_v<Value, Command> ZoneCommand(Command command)
        : value_(std::move(command)) {}

    const Value& value() const { return value_; }

    // The server's zone command object: "command" with the command's name and its arguments
    // under their camelCase keys. Never holds "type" or "zoneId" (the sender adds them).
    JsonValue::Object fields() const;

    friend bool operator==(const ZoneCommand& a, const ZoneCommand& b);

  private:
    Value value_;
};

}  // namespace quillet::kit
