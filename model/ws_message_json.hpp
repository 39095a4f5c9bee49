/*
 * Lists, for each message struct, the JSON keys and the members they belong to, as Record
 * specialisations that the generic JSON code reads at compile time. Client records also carry an
 * `expecting` text for errors when a message body has the wrong kind; server records have none.
 * The zone command has no record here, because its zone id and its command are taken from one
 * object by hand in ws_message_reader.cpp. Nested values such as tracks and zones use the records
 * of the included headers.
 */
#pragma once

// JSON declarations of the WebSocket messages: the members of each variant (the "type" key is
// added by the reader and the writer). The schemas of the two message unions are in
// ws_message_schema.hpp.

#include "core/json/record.hpp"
#include "core/json/value_reader.hpp"
#include "model/source_json.hpp"
#include "model/track_json.hpp"
#include "model/ws_message.hpp"
#include "model/zone_command_json.hpp"
#include "model/zone_json.hpp"

namespace quillet::json {

template <>
struct Record<model::PlayerCapabilities> {
    using T = model::PlayerCapabilities;
    static constexpr std::string_view name = "PlayerCapabilities";
    // Both limits are optional members, so a player that knows of no limit can leave them empty,
    // which differs from a limit of 0.
    static constexpr auto fields = std::tuple{
        field("maxSampleRate", &T::maxSampleRate),
        field("maxBitsPerSample", &T::maxBitsPerSample),
        field("softwareVolume", &T::softwareVolume,
              {.description =
                   "The player can apply software volume (false means bit-perfect only)."}),
    };
};

template <>
struct Record<model::client_message::PlayerHello> {
    using T = model::client_message::PlayerHello;
    // The name of the schema, not the text on the wire: a client sends "player.hello", which comes
    // from client_message_types.
    static constexpr std::string_view name = "PlayerHello";
    static constexpr std::string_view description =
        "A player registers itself. The server creates its zone if needed.";
    // Names the Rust-style form of the message in the error text, in the same pattern that
    // read_zone_command_body spells out for the zone command.
    static constexpr std::string_view expecting = "struct variant ClientMessage::PlayerHello";
    // The order matters beyond the schema: in the array form the elements after the type have no
    // keys and are matched by position, so `playerId` comes first, then `name`, then `kind`.
    // Reordering the fields changes what such a message means.
    static constexpr auto fields = std::tuple{
        field("playerId", &T::playerId),
        field("name", &T::name),
        field("kind", &T::kind, {.description = "`mac`, later `ios`, `endpoint`."}),
        field("outputDevice", &T::outputDevice),
        field("capabilities", &T::capabilities),
    };
};

template <>
struct Record<model::client_message::PlayerState> {
    using T = model::client_message::PlayerState;
    static constexpr std::string_view name = "PlayerState";
    static constexpr std::string_view description =
        "Periodic state report (about once a second while playing).";
    static constexpr std::string_view expecting = "struct variant ClientMessage::PlayerState";
    // `trackId` and `volume` are optional, so a stopped player can report without them.
    // `signalPath` is a raw JSON value, so its inner structure isn't checked against any record
    // here.
    static constexpr auto fields = std::tuple{
        field("state", &T::state),           field("trackId", &T::trackId),
        field("positionMs", &T::positionMs), field("volume", &T::volume),
        field("signalPath", &T::signalPath),
    };
};

template <>
struct Record<model::client_message::PlayerNeedNext> {
    using T = model::client_message::PlayerNeedNext;
    static constexpr std::string_view name = "PlayerNeedNext";
    static constexpr std::string_view description =
        "About 10 s before the end: ask for the following track to preload (gapless).";
    static constexpr std::string_view expecting = "struct variant ClientMessage::PlayerNeedNext";
    // For ["player.needNext", 12] the tagged reader takes the type and leaves [12], whose only
    // element becomes `trackId`. The object form leaves {"trackId": 12} and gives the same
    // message.
    static constexpr auto fields = std::tuple{field("trackId", &T::trackId)};
};

template <>
struct Record<model::client_message::PlayerTrackStarted> {
    using T = model::client_message::PlayerTrackStarted;
    static constexpr std::string_view name = "PlayerTrackStarted";
    static constexpr std::string_view description =
        "A preloaded track started playing (gapless transition).";
    // The reason this record can't be shared with its neighbours of the same shape: each one names
    // its own message in errors.
    static constexpr std::string_view expecting =
        "struct variant ClientMessage::PlayerTrackStarted";
    static constexpr auto fields = std::tuple{field("trackId", &T::trackId)};
};

template <>
struct Record<model::client_message::PlayerTrackEnded> {
    using T = model::client_message::PlayerTrackEnded;
    static constexpr std::string_view name = "PlayerTrackEnded";
    static constexpr std::string_view description =
        "A track played to its end and nothing was preloaded.";
    static constexpr std::string_view expecting = "struct variant ClientMessage::PlayerTrackEnded";
    // The id says which track ended, so the message can be understood without relying on an
    // earlier report.
    static constexpr auto fields = std::tuple{field("trackId", &T::trackId)};
};

template <>
struct Record<model::client_message::PlayerError> {
    using T = model::client_message::PlayerError;
    static constexpr std::string_view name = "PlayerError";
    static constexpr std::string_view expecting = "struct variant ClientMessage::PlayerError";
    // `trackId` is optional because an error need not concern a track, yet it stands before
    // `message` and so also holds the earlier place in the array form.
    static constexpr auto fields = std::tuple{
        field("trackId", &T::trackId),
        field("message", &T::message),
    };
};

// ----- server messages

template <>
struct Record<model::server_message::ServerHello> {
    using T = model::server_message::ServerHello;
    static constexpr std::string_view name = "ServerHello";
    static constexpr std::string_view description = "First message after connecting.";
    // `zones` holds complete zone states, so a client has the current picture of them from this
    // one message.
    static constexpr auto fields = std::tuple{
        field("apiVersion", &T::apiVersion),
        field("zones", &T::zones),
    };
};

template <>
struct Record<model::server_message::PlayerLoad> {
    using T = model::server_message::PlayerLoad;
    static constexpr std::string_view name = "PlayerLoad";
    static constexpr std::string_view description =
        "Start (or prepare, when `play` is false) a track from `startMs`.";
    // `track` is written as a whole nested object through its own record, not as an id. With
    // `startMs` at 0 and `play` false, the struct's defaults describe preparing the track from its
    // beginning.
    static constexpr auto fields = std::tuple{
        field("track", &T::track),
        field("url", &T::url),
        field("startMs", &T::startMs),
        field("play", &T::play),
    };
};

template <>
struct Record<model::server_message::PlayerPreload> {
    using T = model::server_message::PlayerPreload;
    static constexpr std::string_view name = "PlayerPreload";
    static constexpr std::string_view description =
        "Decode the following track now so it can start without a gap.";
    // Has neither `startMs` nor `play`, unlike PlayerLoad: a preload gives no start position and
    // no order to play.
    static constexpr auto fields = std::tuple{
        field("track", &T::track),
        field("url", &T::url),
    };
};

// No alias T is needed, as there are no members to point to.
template <>
struct Record<model::server_message::PlayerCancelPreload> {
    static constexpr std::string_view name = "PlayerCancelPreload";
    static constexpr std::string_view description = "Drop a preloaded track (the queue changed).";
    // An empty tuple still has to be declared, since it is what makes this a record without keys.
    // The message is then the type alone: {"type":"player.cancelPreload"}.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::server_message::PlayerPlay> {
    static constexpr std::string_view name = "PlayerPlay";
    // Like the pause and stop records below, it has no track id or position; it refers to whatever
    // the player currently has.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::server_message::PlayerPause> {
    static constexpr std::string_view name = "PlayerPause";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::server_message::PlayerStop> {
    static constexpr std::string_view name = "PlayerStop";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::server_message::PlayerSeek> {
    using T = model::server_message::PlayerSeek;
    static constexpr std::string_view name = "PlayerSeek";
    // An absolute position in the track, under the same key that PlayerState uses to report one.
    static constexpr auto fields = std::tuple{field("positionMs", &T::positionMs)};
};

template <>
struct Record<model::server_message::PlayerVolume> {
    using T = model::server_message::PlayerVolume;
    static constexpr std::string_view name = "PlayerVolume";
    // A plain double here, while PlayerState has an optional one: the server's message always
    // names a volume, and a player's report may not.
    static constexpr auto fields = std::tuple{field("volume", &T::volume)};
};

template <>
struct Record<model::server_message::ZoneStateChanged> {
    using T = model::server_message::ZoneStateChanged;
    // The schema name differs from the wire type, which is "zone.state" in server_message_types.
    static constexpr std::string_view name = "ZoneStateChanged";
    // The state sits under its own key `zone` instead of being spread over the message, so its
    // keys can't collide with "type".
    static constexpr auto fields = std::tuple{field("zone", &T::zone)};
};

template <>
struct Record<model::server_message::QueueChanged> {
    using T = model::server_message::QueueChanged;
    static constexpr std::string_view name = "QueueChanged";
    // Lets a client compare `version` with the one it last saw for this zone before it fetches
    // anything.
    static constexpr auto fields = std::tuple{
        field("zoneId", &T::zoneId),
        field("version", &T::version),
    };
};

template <>
struct Record<model::server_message::LibraryChanged> {
    static constexpr std::string_view name = "LibraryChanged";
    static constexpr std::string_view description =
        "Tracks were added, changed or became (un)available. Refresh views.";
    // Gives no ids, so a client can't tell from the message which tracks are concerned.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<model::server_message::SourceStatus> {
    using T = model::server_message::SourceStatus;
    static constexpr std::string_view name = "SourceStatus";
    // The whole list is sent under one key, as an array of source records.
    static constexpr auto fields = std::tuple{field("sources", &T::sources)};
};

template <>
struct Record<model::server_message::Error> {
    using T = model::server_message::Error;
    static constexpr std::string_view name = "Error";
    static constexpr std::string_view description =
        "Answer to a message that could not be handled.";
    // Only a text for people; there is no code and no reference to the message that caused it.
    static constexpr auto fields = std::tuple{field("message", &T::message)};
};

}  // namespace quillet::json
