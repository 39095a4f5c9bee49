/*
 * Maps the credits and artist background structs to JSON by specialising Record for them, with a
 * schema name, an optional description and a tuple of key and member pointer pairs. The one tuple
 * drives writing, reading and the composed schema, so these three cannot drift apart. Key order in
 * the output is tuple order, and the catalogue stores that same text, which makes a reordering or
 * renaming here a change of the stored format as well as of the HTTP answer. Element types are
 * specialised before the records that hold them.
 */
#pragma once

// JSON form, stored-text readers and component schemas of album credits and artist background.

#include "core/json/record.hpp"
#include "model/credits.hpp"

namespace quillet::json {

// mbid, artistId and detail are optional: they are written as null when unset and may be absent
// when read. name and tracks must be present, so a credit for the whole album still needs
// "tracks":[].
template <>
struct Record<model::CreditName> {
    using T = model::CreditName;
    // The name appears in schema references (#/components/schemas/CreditName) and in reader
    // messages (expected struct CreditName), so a rename changes both.
    static constexpr std::string_view name = "CreditName";
    static constexpr std::string_view description = "One person or group credited for a role.";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("mbid", &T::mbid, {.description = "MusicBrainz artist id."}),
        field("artistId", &T::artistId,
              {.description =
                   "The artist in this library, when there is one (link to the artist page)."}),
        field("detail", &T::detail,
              {.description = "Instrument, vocal type or other detail (`piano`, `lead vocals`)."}),
        field("tracks", &T::tracks,
              {.description = "Track positions (`1`, `2-3`) this credit applies to; empty = the "
                              "whole album."}),
    };
};

template <>
struct Record<model::CreditGroup> {
    using T = model::CreditGroup;
    static constexpr std::string_view name = "CreditGroup";
    // The line breaks are part of the text and reach the composed schema unchanged.
    static constexpr std::string_view description =
        "People grouped by role. `role` is the MusicBrainz relationship type in English\n"
        "(`producer`, `instrument`, `vocal`, `composer`, `lyricist`, `mix`, `engineer`...);\n"
        "the apps translate the common ones.";
    // Tuple order also gives the positions of the array form: ["vocal",[]] reads as role "vocal"
    // with no names. Swapping the two fields would break that reading.
    static constexpr auto fields = std::tuple{field("role", &T::role), field("names", &T::names)};
};

// Without a description member the composed schema simply has no description. position is text
// because a value like 2-3 is not a number.
template <>
struct Record<model::TrackCredits> {
    using T = model::TrackCredits;
    static constexpr std::string_view name = "TrackCredits";
    static constexpr auto fields = std::tuple{
        field("trackId", &T::trackId,
              {.description = "The matching track in this library, if any."}),
        field("position", &T::position,
              {.description = "`1`, or `2-3` (disc-track) on multi-disc releases."}),
        field("title", &T::title),
        field("credits", &T::credits),
    };
};

// The six fields are all non-optional, so stored text lacking one of them fails to read. A new
// field should be optional if older stored objects must still load; even then, array-form text
// with six elements would no longer have the right length.
template <>
struct Record<model::AlbumCredits> {
    using T = model::AlbumCredits;
    static constexpr std::string_view name = "AlbumCredits";
    static constexpr std::string_view description = "Who made an album, from MusicBrainz.";
    static constexpr auto fields = std::tuple{
        field("albumId", &T::albumId),
        field("releaseId", &T::releaseId),
        field("releaseUrl", &T::releaseUrl),
        field("album", &T::album,
              {.description =
                   "Everyone on the album, grouped by role, with the tracks each one is on."}),
        field("tracks", &T::tracks),
        field("fetchedAt", &T::fetchedAt, {.description = "Unix seconds."}),
    };
};

template <>
struct Record<model::ExternalLink> {
    using T = model::ExternalLink;
    static constexpr std::string_view name = "ExternalLink";
    static constexpr auto fields = std::tuple{
        field("kind", &T::kind,
              {.description =
                   "`official`, `wikipedia`, `wikidata`, `musicbrainz`, `discogs`, `bandcamp`..."}),
        field("url", &T::url),
    };
};

// Ten of the thirteen fields are optional, which leaves artistId, links and fetchedAt as the
// required ones. An artist with nothing found can thus be stored as those three plus a note, with
// links as an empty array.
template <>
struct Record<model::ArtistAbout> {
    using T = model::ArtistAbout;
    static constexpr std::string_view name = "ArtistAbout";
    static constexpr std::string_view description =
        "Background on an artist: MusicBrainz facts and a Wikipedia summary.";
    static constexpr auto fields = std::tuple{
        field("artistId", &T::artistId),
        field("mbid", &T::mbid),
        field("kind", &T::kind, {.description = "`Person`, `Group`, `Orchestra`, `Choir`..."}),
        field("country", &T::country),
        field("begin", &T::begin),
        field("end", &T::end),
        field("disambiguation", &T::disambiguation),
        field("bio", &T::bio, {.description = "Plain-text summary from Wikipedia (CC BY-SA 4.0)."}),
        field("bioLang", &T::bioLang, {.description = "Language of `bio`: `zh-Hant` or `en`."}),
        field("bioSource", &T::bioSource,
              {.description = "The Wikipedia article the summary comes from (attribution)."}),
        field("links", &T::links),
        field("note", &T::note,
              {.description = "Why there is no information (no MusicBrainz match, offline...)."}),
        field("fetchedAt", &T::fetchedAt),
    };
};

}  // namespace quillet::json
