/*
 * Gives the album, artist and genre structs their JSON keys and schema names. Each specialisation
 * pairs keys with member pointers, and the order of the tuple is the order in the output. The
 * detail records nest the plain ones by reference, so a field added to Album also reaches
 * AlbumDetail and the `albums` of ArtistDetail.
 */
#pragma once

// JSON form and component schemas of the album, artist and genre records.

#include "core/json/record.hpp"
#include "model/album.hpp"
#include "model/track_json.hpp"

namespace quillet::json {

// `artist` is written as null for an album without album artist, yet published as a plain
// reference (a nullable reference without a description): clients generated from the document
// rely on that form.
template <>
struct Record<model::Album> {
    using T = model::Album;
    static constexpr std::string_view name = "Album";
    // A description on `artist` would turn its plain reference into the "oneOf" form that
    // AdminStatus uses for `scan`. The one on maxSampleRate speaks for maxBitsPerSample too, but
    // is published with the first field only.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("title", &T::title),
        field("artist", &T::artist),
        field("year", &T::year),
        field("label", &T::label),
        field("artwork", &T::artwork),
        field("trackCount", &T::trackCount),
        field("durationMs", &T::durationMs),
        field("maxSampleRate", &T::maxSampleRate,
              {.description = "Highest sample rate and bit depth among its tracks."}),
        field("maxBitsPerSample", &T::maxBitsPerSample),
        field("addedAt", &T::addedAt),
    };
};

template <>
struct Record<model::AlbumDetail> {
    using T = model::AlbumDetail;
    static constexpr std::string_view name = "AlbumDetail";
    // The album is a nested object beside its tracks; its fields are not lifted to the top level.
    static constexpr auto fields = std::tuple{
        field("album", &T::album),
        field("tracks", &T::tracks),
    };
};

template <>
struct Record<model::Artist> {
    using T = model::Artist;
    static constexpr std::string_view name = "Artist";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("sortName", &T::sortName),
        field("albumCount", &T::albumCount),
        field("trackCount", &T::trackCount),
        field("artwork", &T::artwork),
    };
};

template <>
struct Record<model::ArtistDetail> {
    using T = model::ArtistDetail;
    static constexpr std::string_view name = "ArtistDetail";
    // The two lists answer different questions, so a client that wants everything by an artist
    // needs both.
    static constexpr auto fields = std::tuple{
        field("artist", &T::artist),
        field("albums", &T::albums,
              {.description = "Albums where this artist is the album artist."}),
        field("appearsOn", &T::appearsOn,
              {.description = "Tracks by this artist on other artists' albums."}),
    };
};

template <>
struct Record<model::Genre> {
    using T = model::Genre;
    static constexpr std::string_view name = "Genre";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("trackCount", &T::trackCount),
        field("albumCount", &T::albumCount),
    };
};

}  // namespace quillet::json
