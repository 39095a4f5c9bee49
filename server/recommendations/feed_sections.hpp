#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "model/feed.hpp"
#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/track_stats.hpp"

namespace quillet::recommendations {

// What the feed's own rows are built from.
struct FeedInputs {
    const Model& albums;
    const std::vector<TrackStat>& stats;
    std::int64_t now = 0;
    bool english = true;
    // Albums of the recommendation rows, which the "explore" row leaves out.
    const std::unordered_set<std::int64_t>& shown;
};

// The feed's own rows after the recommendation rows and the daily mixes, in feed order: "more
// like", genre, "if you like", "unfinished", "deep-cuts", "hires", decade and "explore" rows.
catalogue::Result<std::vector<quillet::model::FeedSection>> feed_sections(
    catalogue::Library& library, const FeedInputs& inputs);

}  // namespace quillet::recommendations
