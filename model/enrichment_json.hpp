/*
 * Describes the album matching and enrichment structs to the JSON layer, one Record specialization
 * per struct. Each pairs JSON keys with member pointers, and that single table drives the written
 * JSON, the request reader and the component schema. The order of the entries is therefore part of
 * the format: it sets the order of the written keys and the positions when a request comes as an
 * array. A match result holds a list of candidates, and a client sends the id of one of them back
 * in an enrich request.
 */
#pragma once

// JSON form, request reader and component schemas of album matching and enrichment.

#include "core/json/record.hpp"
#include "model/enrichment.hpp"

namespace quillet::json {

// The five std::optional members (date, country, label, catalogNumber, coverUrl) are written as
// null when unset and are not required in the schema. Unset plain strings are written as ""
// instead.
template <>
struct Record<model::ReleaseCandidate> {
    using T = model::ReleaseCandidate;
    // Other schemas point to this record by this name, as in
    // #/components/schemas/ReleaseCandidate, so renaming it changes their $ref as well.
    static constexpr std::string_view name = "ReleaseCandidate";
    static constexpr std::string_view description = "A MusicBrainz release that may be this album.";
    static constexpr auto fields = std::tuple{
        field("id", &T::id, {.description = "MusicBrainz release id (MBID)."}),
        field("title", &T::title),
        field("artist", &T::artist),
        field("date", &T::date),
        field("country", &T::country),
        field("label", &T::label),
        field("catalogNumber", &T::catalogNumber),
        field("trackCount", &T::trackCount, {.description = "Tracks on the release (all discs)."}),
        field("discCount", &T::discCount),
        field("score", &T::score,
              {.description = "0–1: how well it fits (fingerprints, track count, title, artist)."}),
        field("recognizedTracks", &T::recognizedTracks,
              {.description = "Local tracks whose audio fingerprint is on this release."}),
        field("source", &T::source,
              {.description = "`fingerprint` (found by AcoustID) or `search` (found by name)."}),
        field("coverUrl", &T::coverUrl,
              {.description = "Small front cover from the Cover Art Archive, if it has one."}),
        field("url", &T::url, {.description = "The release page on musicbrainz.org."}),
    };
};

template <>
struct Record<model::AlbumMatchResult> {
    using T = model::AlbumMatchResult;
    static constexpr std::string_view name = "AlbumMatchResult";
    static constexpr std::string_view description = "Result of looking an album up.";
    // No entry is optional, so a result with just an album id still writes zero counts and empty
    // lists.
    static constexpr auto fields = std::tuple{
        field("albumId", &T::albumId),
        field("fingerprinted", &T::fingerprinted,
              {.description =
                   "Tracks fingerprinted and sent to AcoustID (0 without an AcoustID key)."}),
        field("recognized", &T::recognized,
              {.description = "Of those, tracks AcoustID recognized."}),
        field("notes", &T::notes,
              {.description = "Notes for the user (no AcoustID key, service unreachable…)."}),
        field("candidates", &T::candidates),
    };
};

// The one record here that is read from a client. Without .defaulted on releaseId, a body that
// lacks it is rejected; the other four keys may be missing and keep their C++ defaults.
template <>
struct Record<model::AlbumEnrichRequest> {
    using T = model::AlbumEnrichRequest;
    // The reader puts this name in its error texts, such as "expected struct AlbumEnrichRequest",
    // so a client can see it.
    static constexpr std::string_view name = "AlbumEnrichRequest";
    static constexpr std::string_view description =
        "Fill an album's tags (and cover) from a MusicBrainz release.";
    // Keep this order and add new entries at the end: a request may also be an array, and
    // ["R",true,true,false,["x"]] is matched to the entries by position. A defaulted flag may be
    // absent but not null. For fields, null or absent means no limit, while [] is kept as an empty
    // list.
    static constexpr auto fields = std::tuple{
        field("releaseId", &T::releaseId,
              {.description = "MusicBrainz release id from the candidates."}),
        field("dryRun", &T::dryRun,
              {.description = "Only report what would change.", .defaulted = true}),
        field("cover", &T::cover,
              {.description = "Also set the front cover from the Cover Art Archive.",
               .defaulted = true}),
        field("onlyMissing", &T::onlyMissing,
              {.description = "Only fill fields that are empty now; keep existing values.",
               .defaulted = true}),
        field("fields", &T::fields,
              {.description = "Limit to these fields (`title`, `artists`, `album`, "
                              "`albumArtist`, `trackNo`,\n`discNo`, `year`, `genres`, `label`); "
                              "all when absent.",
               .defaulted = true}),
    };
};

}  // namespace quillet::json
