/*
 * Maps list pages, search results and facets to JSON by giving each model struct a name and a
 * tuple that ties keys to members. The same tuple drives the written text and the component
 * schema, so a key added or renamed here changes both. Field order is kept in the output and in
 * the schema's required list.
 */
#pragma once

// JSON form and component schemas of list pages, search results and facets.

#include "core/json/record.hpp"
#include "model/album_json.hpp"
#include "model/pages.hpp"
#include "model/track_json.hpp"

namespace quillet::json {

// total is written as stored and not derived from items, so a page holding 2 items may carry a
// total of 3.
template <>
struct Record<model::AlbumPage> {
    using T = model::AlbumPage;
    static constexpr std::string_view name = "AlbumPage";
    static constexpr auto fields = std::tuple{field("total", &T::total), field("items", &T::items)};
};

template <>
struct Record<model::TrackPage> {
    using T = model::TrackPage;
    static constexpr std::string_view name = "TrackPage";
    static constexpr auto fields = std::tuple{field("total", &T::total), field("items", &T::items)};
};

template <>
struct Record<model::ArtistPage> {
    using T = model::ArtistPage;
    static constexpr std::string_view name = "ArtistPage";
    static constexpr auto fields = std::tuple{field("total", &T::total), field("items", &T::items)};
};

template <>
struct Record<model::SearchResult> {
    using T = model::SearchResult;
    static constexpr std::string_view name = "SearchResult";
    static constexpr auto fields = std::tuple{
        field("tracks", &T::tracks),
        field("albums", &T::albums),
        field("artists", &T::artists),
    };
};

// value is text even for numeric facets, so a rate of 96000 is written as "96000" while count
// stays a number.
template <>
struct Record<model::FacetValue> {
    using T = model::FacetValue;
    static constexpr std::string_view name = "FacetValue";
    static constexpr auto fields = std::tuple{field("value", &T::value), field("count", &T::count)};
};

template <>
struct Record<model::Facets> {
    using T = model::Facets;
    static constexpr std::string_view name = "Facets";
    static constexpr std::string_view description =
        "Values offered by the Focus filters, with track counts.";
    // Only folders has a field description; in the schema it sits beside the array type.
    static constexpr auto fields = std::tuple{
        field("sampleRates", &T::sampleRates),
        field("bits", &T::bits),
        field("years", &T::years),
        field("genres", &T::genres),
        field("labels", &T::labels),
        field("folders", &T::folders, {.description = "Top-level folders."}),
    };
};

}  // namespace quillet::json
