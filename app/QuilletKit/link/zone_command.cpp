/*
 * Turns a zone command into its JSON object and compares two commands. Both work by visiting the
 * variant: one visitor picks the overload that writes the command's name and arguments, the other
 * compares arguments once the two are known to hold the same alternative. A command type added to
 * the variant needs an overload in the first, and a branch in the second if it has members; the
 * build fails until it has them.
 */
#include "app/QuilletKit/link/zone_command.hpp"

#include <string>

namespace quillet::kit {
namespace {

namespace zc = zone_commands;

JsonValue numbers(const std::vector<std::int64_t>& values) {
    JsonValue::Array array;
    array.reserve(values.size());
    for (const std::int64_t value : values)
        array.emplace_back(value);
    return JsonValue(std::move(array));
}

// The name goes in after the arguments, so the list is not in key order yet; `fields` puts it
// right.
JsonValue::Object named(const char* command, JsonValue::Object arguments = {}) {
    arguments.emplace_back("command", JsonValue(command));
    return arguments;
}

// Visitor with one overload per command. Argument values are copied unchecked, so a negative index
// or an empty track list is written as it stands.
struct Fields {
    JsonValue::Object operator()(const zc::Seek& c) const {
        return named("seek", {{"positionMs", c.positionMs}});
    }
    JsonValue::Object operator()(const zc::PlayTracks& c) const {
        return named("playTracks",
                     {{"trackIds", numbers(c.trackIds)}, {"startIndex", c.startIndex}});
    }
    JsonValue::Object operator()(const zc::AddToQueue& c) const {
        return named("addToQueue",
                     {{"trackIds", numbers(c.trackIds)}, {"mode", JsonValue(rawValue(c.mode))}});
    }
    JsonValue::Object operator()(const zc::JumpTo& c) const {
        return named("jumpTo", {{"index", c.index}});
    }
    JsonValue::Object operator()(const zc::Remove& c) const {
        return named("remove", {{"positions", numbers(c.positions)}});
    }
    JsonValue::Object operator()(const zc::Move& c) const {
        return named("move", {{"from", c.from}, {"to", c.to}});
    }
    JsonValue::Object operator()(const zc::SetShuffle& c) const {
        return named("setShuffle", {{"shuffle", c.shuffle}});
    }
    JsonValue::Object operator()(const zc::SetRepeat& c) const {
        return named("setRepeat", {{"repeat", JsonValue(rawValue(c.repeat))}});
    }
    JsonValue::Object operator()(const zc::SetVolume& c) const {
        return named("setVolume", {{"volume", c.volume}});
    }
    JsonValue::Object operator()(const zc::SetAutoplay& c) const {
        return named("setAutoplay", {{"autoplay", c.autoplay}});
    }
    JsonValue::Object operator()(const zc::Play&) const { return named("play"); }
    JsonValue::Object operator()(const zc::Pause&) const { return named("pause"); }
    JsonValue::Object operator()(const zc::PlayPause&) const { return named("playPause"); }
    JsonValue::Object operator()(const zc::Stop&) const { return named("stop"); }
    JsonValue::Object operator()(const zc::Next&) const { return named("next"); }
    JsonValue::Object operator()(const zc::Previous&) const { return named("previous"); }
    JsonValue::Object operator()(const zc::ClearQueue&) const { return named("clearQueue"); }
};

// Argument equality of one command type; doubles compare by value.
template <class T>
bool sameArguments(const T& a, const T& b) {
    // Commands without members are equal as soon as their types match, so a new one needs no
    // branch here.
    if constexpr (std::is_empty_v<T>) {
        return true;
    } else if constexpr (std::is_same_v<T, zc::Seek>) {
        return a.positionMs == b.positionMs;
    } else if constexpr (std::is_same_v<T, zc::PlayTracks>) {
        return a.trackIds == b.trackIds && a.startIndex == b.startIndex;
    } else if constexpr (std::is_same_v<T, zc::AddToQueue>) {
        return a.trackIds == b.trackIds && a.mode == b.mode;
    } else if constexpr (std::is_same_v<T, zc::JumpTo>) {
        return a.index == b.index;
    } else if constexpr (std::is_same_v<T, zc::Remove>) {
        return a.positions == b.positions;
    } else if constexpr (std::is_same_v<T, zc::Move>) {
        return a.from == b.from && a.to == b.to;
    } else if constexpr (std::is_same_v<T, zc::SetShuffle>) {
        return a.shuffle == b.shuffle;
    } else if constexpr (std::is_same_v<T, zc::SetRepeat>) {
        return a.repeat == b.repeat;
    } else if constexpr (std::is_same_v<T, zc::SetVolume>) {
        return a.volume == b.volume;
    } else {
        // A new command with members that has no branch above stops the build here instead of
        // being compared by the wrong member.
        static_assert(std::is_same_v<T, zc::SetAutoplay>);
        return a.autoplay == b.autoplay;
    }
}

}  // namespace

JsonValue::Object ZoneCommand::fields() const {
    // Through JsonValue, which keeps the members in key order.
    const JsonValue object(std::visit(Fields{}, value_));
    // Copies the members out, since `object` and the pointer into it end with this function.
    return *object.as_object();
}

bool operator==(const ZoneCommand& a, const ZoneCommand& b) {
    // Settles different commands first, such as play against pause. It also guarantees that the
    // `std::get` below finds the type `left` has; with different alternatives it would throw.
    if (a.value_.index() != b.value_.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            return sameArguments(left, std::get<T>(b.value_));
        },
        a.value_);
}

}  // namespace quillet::kit
