/*
 * Gives the playlist enums their JSON texts and the playlist records their keys, which serve
 * writing, reading and schemas alike. Request bodies may also come as arrays, where elements are
 * matched by position, so the field order of NewPlaylist, PlaylistUpdate and AddTracks is part of
 * the accepted input. Whether a key may be missing follows from an optional member or from the
 * defaulted option.
 */
#pragma once

// JSON form, request readers and component schemas of the playlist records.

#include <expected>
#include <string>
#include <string_view>

#include "core/json/record.hpp"
#include "model/playlist.hpp"
#include "model/track_json.hpp"

namespace quillet::json {

template <>
struct Enum<model::PlaylistKind> {
    static constexpr std::string_view name = "PlaylistKind";
    static constexpr std::array values = {
        std::pair{model::PlaylistKind::manual, std::string_view("manual")},
        std::pair{model::PlaylistKind::favorites, std::string_view("favorites")},
    };
};

// The texts are hyphenated, unlike the enumerators, and also serve as path segments. Their order
// here is the order in the failure message and in the schema.
template <>
struct Enum<model::SmartPlaylist> {
    static constexpr std::string_view name = "SmartPlaylist";
    static constexpr std::string_view description = "Built-in smart playlists.";
    static constexpr std::array values = {
        std::pair{model::SmartPlaylist::mostPlayed, std::string_view("most-played")},
        std::pair{model::SmartPlaylist::recentlyPlayed, std::string_view("recently-played")},
        std::pair{model::SmartPlaylist::recentlyAdded, std::string_view("recently-added")},
    };
};

template <>
struct Record<model::Playlist> {
    using T = model::Playlist;
    static constexpr std::string_view name = "Playlist";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("kind", &T::kind),
        field("trackCount", &T::trackCount),
        field("durationMs", &T::durationMs),
        field("updatedAt", &T::updatedAt),
    };
};

template <>
struct Record<model::PlaylistDetail> {
    using T = model::PlaylistDetail;
    static constexpr std::string_view name = "PlaylistDetail";
    static constexpr auto fields =
        std::tuple{field("playlist", &T::playlist), field("tracks", &T::tracks)};
};

// Without trackIds the list starts empty, so {"name":"A"} is enough. defaulted covers only a
// missing key: an explicit null is still refused, since the member is not optional.
template <>
struct Record<model::NewPlaylist> {
    using T = model::NewPlaylist;
    static constexpr std::string_view name = "NewPlaylist";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("trackIds", &T::trackIds, {.defaulted = true}),
    };
};

// A missing key and null both read as no value, meaning unchanged, while [] is a value and stands
// for an empty replacement.
template <>
struct Record<model::PlaylistUpdate> {
    using T = model::PlaylistUpdate;
    static constexpr std::string_view name = "PlaylistUpdate";
    static constexpr std::string_view description =
        "Fields left out are not changed. `trackIds` replaces all items.";
    static constexpr auto fields =
        std::tuple{field("name", &T::name), field("trackIds", &T::trackIds)};
};

// trackIds has no default and must be present; position accepts null as well as absence. Reading
// puts no lower bound on position: -3 is read as -3.
template <>
struct Record<model::AddTracks> {
    using T = model::AddTracks;
    static constexpr std::string_view name = "AddTracks";
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("position", &T::position, {.description = "Insert position; append when left out."}),
    };
};

}  // namespace quillet::json

namespace quillet::model {

// The {kind} segment of GET /api/smart/{kind}, as the HTTP framework decoded it. The failure is
// "unknown variant `{segment}`, expected one of `most-played`, ...".
std::expected<SmartPlaylist, std::string> read_smart_playlist(std::string_view segment);

}  // namespace quillet::model
