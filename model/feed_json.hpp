/*
 * Describes the For You feed structs to the JSON layer: a page holds sections, and a section holds
 * albums or mixes of tracks. Each Record lists JSON keys with member pointers, and the order of
 * that list is the order of the written keys. The album and track headers are included because the
 * nested lists need the JSON form of those records too.
 */
#pragma once

// JSON form and component schemas of the For You feed records.

#include "core/json/record.hpp"
#include "model/album_json.hpp"
#include "model/feed.hpp"
#include "model/track_json.hpp"

namespace quillet::json {

template <>
struct Record<model::Mix> {
    using T = model::Mix;
    static constexpr std::string_view name = "Mix";
    static constexpr std::string_view description =
        "A playable mix of tracks (Daily Mix, Deep cuts...).";
    // Nothing here enforces the limit of four hashes; the list is written as it stands, so whoever
    // fills a Mix has to keep to it.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("title", &T::title),
        field("subtitle", &T::subtitle, {.description = "\"澄月、Starloom and more\""}),
        field("tracks", &T::tracks),
        field("artwork", &T::artwork,
              {.description = "Up to four artwork hashes for a mosaic cover."}),
    };
};

// Both lists are written for either kind, with [] for the unused one. A client picks the list by
// kind, and no code here checks that kind and lists agree, so the builder of a section must set
// them together.
template <>
struct Record<model::FeedSection> {
    using T = model::FeedSection;
    static constexpr std::string_view name = "FeedSection";
    static constexpr std::string_view description =
        "One row of the For You feed: albums, or playable mixes.";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("kind", &T::kind, {.description = "`albums` or `mixes`."}),
        field("title", &T::title),
        field("reason", &T::reason, {.description = "Why this row is here."}),
        field("albums", &T::albums),
        field("mixes", &T::mixes),
    };
};

// When nextPage is unset it is written as null, not left out, and that null is how a client knows
// to stop asking.
template <>
struct Record<model::FeedPage> {
    using T = model::FeedPage;
    static constexpr std::string_view name = "FeedPage";
    static constexpr std::string_view description =
        "A page of the endless For You feed. Ask for `nextPage` while it is not null.";
    static constexpr auto fields = std::tuple{
        field("sections", &T::sections),
        field("nextPage", &T::nextPage),
    };
};

// Like a FeedSection but limited to albums, so it needs no kind or mixes key.
template <>
struct Record<model::RecommendationSection> {
    using T = model::RecommendationSection;
    static constexpr std::string_view name = "RecommendationSection";
    static constexpr std::string_view description =
        "A row of suggested albums on the For You page, with the reason it was chosen.";
    static constexpr auto fields = std::tuple{
        field("id", &T::id,
              {.description = "Stable id: `artist-<id>`, `picked`, `rediscover`, `new`."}),
        field("title", &T::title),
        field("reason", &T::reason,
              {.description = "One sentence that says why these albums are here."}),
        field("albums", &T::albums),
    };
};

}  // namespace quillet::json
