#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/recommendations/album_model.hpp"

// Test support: hand-made models, and small catalogues with play histories written by the test.
namespace quillet::recommendations::testing {

// A model holding `feats` (sorted by id and indexed); the weight maps are left to the test.
Model model_of(std::vector<Feat> feats);

inline constexpr std::int64_t day_seconds = 86400;

// A catalogue with one online source, for albums of tracks and their plays.
struct Library : catalogue::testing::OpenCatalogue {
    std::int64_t source = write.source("/music");
    int files = 0;

    // An album of `tracks` available tracks (180 s each, artist texts "<title>-1", "<title>-2"
    // ...), with its genres on every track; returns the album id and fills `track_ids`.
    std::int64_t album(const catalogue::testing::AlbumRow& row, int tracks,
                       std::vector<std::int64_t>* track_ids = nullptr,
                       const std::vector<std::int64_t>& genres = {}, std::int64_t bits = 16);
    std::int64_t track(catalogue::testing::TrackRow row);
};

}  // namespace quillet::recommendations::testing
