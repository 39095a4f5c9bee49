/*
 * Describes the zone types as constant tables for the generic JSON templates to work from. An Enum
 * specialization pairs each enumerator with its text, and a Record specialization pairs each key
 * with a member pointer and optional schema notes. Writing and schema composition share these
 * tables, so one edit here changes both the JSON sent out and the published document.
 */
#pragma once

// JSON form and component schemas of zone states and queues, and the play-state, repeat and
// queue-mode enums. The enums are read from buffered message values (json::ValueCodec).

#include "core/json/record.hpp"
#include "core/json/value_reader.hpp"
#include "model/track_json.hpp"
#include "model/zone.hpp"

namespace quillet::json {

// The order of the pairs is visible outside: the schema's enum list and the "expected one of"
// error text both follow it. Texts match by exact case, so "Playing" is refused.
template <>
struct Enum<model::PlayState> {
    static constexpr std::string_view name = "PlayState";
    static constexpr std::array values = {
        std::pair{model::PlayState::stopped, std::string_view("stopped")},
        std::pair{model::PlayState::playing, std::string_view("playing")},
        std::pair{model::PlayState::paused, std::string_view("paused")},
        std::pair{model::PlayState::buffering, std::string_view("buffering")},
    };
};

template <>
struct Enum<model::RepeatMode> {
    static constexpr std::string_view name = "RepeatMode";
    static constexpr std::array values = {
        std::pair{model::RepeatMode::off, std::string_view("off")},
        std::pair{model::RepeatMode::all, std::string_view("all")},
        std::pair{model::RepeatMode::one, std::string_view("one")},
    };
};

// With just two values the error text reads "expected `next` or `end`", without "one of". This is
// the type of addToQueue's mode.
template <>
struct Enum<model::QueueMode> {
    static constexpr std::string_view name = "QueueMode";
    static constexpr std::array values = {
        std::pair{model::QueueMode::next, std::string_view("next")},
        std::pair{model::QueueMode::end, std::string_view("end")},
    };
};

// `currentTrack` is a plain reference and `autoplay` is left out of the required list, although
// the writer writes null and always writes autoplay: the published document has this form.
template <>
struct Record<model::ZoneState> {
    using T = model::ZoneState;
    static constexpr std::string_view name = "ZoneState";
    static constexpr std::string_view description =
        "A playback target. In the MVP each player has exactly one zone with the same id.";
    // The field order is the key order of the written object and of the schema's required list;
    // the schema's properties are sorted by name instead. Optional members such as currentIndex
    // and volume are written as null when empty and are not required. signalPath holds free JSON,
    // so its schema states no type.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("playerId", &T::playerId),
        field("playerOnline", &T::playerOnline),
        field("state", &T::state),
        field("currentIndex", &T::currentIndex,
              {.description = "Index into the queue, or null when the queue is empty."}),
        field("currentTrack", &T::currentTrack),
        field("positionMs", &T::positionMs),
        field("shuffle", &T::shuffle),
        field("repeat", &T::repeat),
        field("queueLength", &T::queueLength),
        field("queueVersion", &T::queueVersion,
              {.description = "Increases whenever the queue changes; refetch the queue when it "
                              "does."}),
        field("volume", &T::volume,
              {.description =
                   "0-100, null when the player has no software volume (bit-perfect to a DAC)."}),
        field("signalPath", &T::signalPath,
              {.description =
                   "Last Signal Path reported by the player (free-form JSON from the player)."}),
        field("autoplay", &T::autoplay,
              {.description = "Autoplay: similar music continues when the queue runs out.",
               .defaulted = true}),
    };
};

template <>
struct Record<model::QueueEntry> {
    using T = model::QueueEntry;
    static constexpr std::string_view name = "QueueEntry";
    // The member is called automatic because auto is a C++ keyword; the key stays "auto". Being
    // defaulted takes it out of the required list, yet it is written even when false.
    static constexpr auto fields = std::tuple{
        field("position", &T::position),
        field("track", &T::track),
        field("auto", &T::automatic, {.description = "Added by autoplay.", .defaulted = true}),
    };
};

template <>
struct Record<model::Queue> {
    using T = model::Queue;
    static constexpr std::string_view name = "Queue";
    // currentIndex is written as null when there is none and is not required. items refers to
    // QueueEntry, which in turn brings in Track.
    static constexpr auto fields = std::tuple{
        field("zoneId", &T::zoneId),
        field("version", &T::version),
        field("currentIndex", &T::currentIndex),
        field("items", &T::items),
    };
};

}  // namespace quillet::json
