/*
 * Ties the JSON keys of each zone command to the members of its C++ struct. The readers pick a
 * record by the struct type found at the command's number in the ZoneCommand variant, so the order
 * of the records here has no effect. A new command needs a struct in the variant, its name at the
 * same index of zone_command_names, and a record here.
 */
#pragma once

// JSON declarations of the zone command: each command's keys.
//
// The readers are in zone_command_reader.hpp, the component schema of the whole command in
// zone_command_schema.hpp; the server never writes a command.

#include "core/json/record.hpp"
#include "model/zone_command.hpp"
#include "model/zone_json.hpp"

namespace quillet::json {

// The commands without keys never meet anything but an object or an array from JSON text; their
// expected text only shows when a caller hands them another kind of buffered content.
template <>
struct Record<model::zone_command::Play> {
    using T = model::zone_command::Play;
    static constexpr std::string_view name = "Play";
    // Used in error texts after the word "expected". Commands without keys say "unit variant" and
    // those with keys "struct variant". The compiler does not check the text against the struct,
    // so a copied record needs it changed by hand.
    static constexpr std::string_view expecting = "unit variant ZoneCommand::Play";
    // The empty tuple declares that the command has no keys of its own.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::Pause> {
    using T = model::zone_command::Pause;
    static constexpr std::string_view name = "Pause";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::Pause";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::PlayPause> {
    using T = model::zone_command::PlayPause;
    static constexpr std::string_view name = "PlayPause";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::PlayPause";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::Stop> {
    using T = model::zone_command::Stop;
    static constexpr std::string_view name = "Stop";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::Stop";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::Next> {
    using T = model::zone_command::Next;
    static constexpr std::string_view name = "Next";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::Next";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::Previous> {
    using T = model::zone_command::Previous;
    static constexpr std::string_view name = "Previous";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::Previous";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::Seek> {
    using T = model::zone_command::Seek;
    static constexpr std::string_view name = "Seek";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::Seek";
    // The string is the key clients send and the pointer is the member it fills. Renaming the
    // member leaves the JSON as it is; changing the string changes the protocol.
    static constexpr auto fields = std::tuple{field("positionMs", &T::positionMs)};
};

template <>
struct Record<model::zone_command::PlayTracks> {
    using T = model::zone_command::PlayTracks;
    static constexpr std::string_view name = "PlayTracks";
    // A description is optional; among the commands only this one and SetAutoplay have one.
    static constexpr std::string_view description = "Replace the queue and start at `startIndex`.";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::PlayTracks";
    // startIndex is a std::optional in the struct, so none stays distinct from an explicit 0, even
    // though both mean the first track.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("startIndex", &T::startIndex),
    };
};

template <>
struct Record<model::zone_command::AddToQueue> {
    using T = model::zone_command::AddToQueue;
    static constexpr std::string_view name = "AddToQueue";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::AddToQueue";
    // mode is an enum, so unlike the track ids it travels as one of a fixed set of names.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("mode", &T::mode),
    };
};

template <>
struct Record<model::zone_command::JumpTo> {
    using T = model::zone_command::JumpTo;
    static constexpr std::string_view name = "JumpTo";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::JumpTo";
    // A single signed 64-bit index, unlike the list that Remove takes.
    static constexpr auto fields = std::tuple{field("index", &T::index)};
};

template <>
struct Record<model::zone_command::Remove> {
    using T = model::zone_command::Remove;
    static constexpr std::string_view name = "Remove";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::Remove";
    // The member is a vector, so one command can name several queue positions.
    static constexpr auto fields = std::tuple{field("positions", &T::positions)};
};

template <>
struct Record<model::zone_command::Move> {
    using T = model::zone_command::Move;
    static constexpr std::string_view name = "Move";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::Move";
    // Both members have the same type, so swapping the two pointers would still compile and would
    // turn a move from 2 to 5 into one from 5 to 2.
    static constexpr auto fields = std::tuple{
        field("from", &T::from),
        field("to", &T::to),
    };
};

template <>
struct Record<model::zone_command::ClearQueue> {
    using T = model::zone_command::ClearQueue;
    static constexpr std::string_view name = "ClearQueue";
    static constexpr std::string_view expecting = "unit variant ZoneCommand::ClearQueue";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::zone_command::SetShuffle> {
    using T = model::zone_command::SetShuffle;
    static constexpr std::string_view name = "SetShuffle";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::SetShuffle";
    // Carries the wanted state and does not toggle it, so sending the same command twice asks for
    // the same result.
    static constexpr auto fields = std::tuple{field("shuffle", &T::shuffle)};
};

template <>
struct Record<model::zone_command::SetRepeat> {
    using T = model::zone_command::SetRepeat;
    static constexpr std::string_view name = "SetRepeat";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::SetRepeat";
    // One of the three RepeatMode values: off, all or one.
    static constexpr auto fields = std::tuple{field("repeat", &T::repeat)};
};

template <>
struct Record<model::zone_command::SetVolume> {
    using T = model::zone_command::SetVolume;
    static constexpr std::string_view name = "SetVolume";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::SetVolume";
    // A double, so fractions such as 35.5 can be given. The record declares no range for it.
    static constexpr auto fields = std::tuple{field("volume", &T::volume)};
};

template <>
struct Record<model::zone_command::SetAutoplay> {
    using T = model::zone_command::SetAutoplay;
    static constexpr std::string_view name = "SetAutoplay";
    static constexpr std::string_view description =
        "Keep playing similar music when the queue runs out (on by default).";
    static constexpr std::string_view expecting = "struct variant ZoneCommand::SetAutoplay";
    // Like shuffle, this holds the wanted state itself. The "on by default" of the description is
    // not the default of the struct, whose member starts as false.
    static constexpr auto fields = std::tuple{field("autoplay", &T::autoplay)};
};

}  // namespace quillet::json
