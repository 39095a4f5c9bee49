/*
 * Groups library records into the plain value types that list, search and facet answers are made
 * of.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/album.hpp"
#include "model/track.hpp"

// Pages of the list endpoints, search results and facets.
namespace quillet::model {

// The total is separate from items.size() and can be larger, since items holds just one page.
struct AlbumPage {
    std::int64_t total = 0;
    std::vector<Album> items;
};

struct TrackPage {
    std::int64_t total = 0;
    std::vector<Track> items;
};

struct ArtistPage {
    std::int64_t total = 0;
    std::vector<Artist> items;
};

struct SearchResult {
    std::vector<Track> tracks;
    std::vector<Album> albums;
    std::vector<Artist> artists;
};

// The value is text even for numeric facets such as years and sample rates, so one type serves
// every list in Facets.
struct FacetValue {
    std::string value;
    std::int64_t count = 0;
};

struct Facets {
    std::vector<FacetValue> sampleRates;
    std::vector<FacetValue> bits;
    std::vector<FacetValue> years;
    std::vector<FacetValue> genres;
    std::vector<FacetValue> labels;
    std::vector<FacetValue> folders;
};

}  // namespace quillet::model
