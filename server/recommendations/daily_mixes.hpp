#pragma once

#include <cstdint>
#include <vector>

#include "model/feed.hpp"
#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/track_stats.hpp"

namespace quillet::recommendations {

// Up to six "Daily Mix" playlists, one per genre the listener plays most: 10 to 30 tracks each,
// loved tracks interleaved with unheard ones, no track in two mixes. The random part of every
// choice comes from `day`, so the mixes stay the same all day.
catalogue::Result<std::vector<quillet::model::Mix>> daily_mixes(catalogue::Library& library,
                                                                const Model& albums,
                                                                const std::vector<TrackStat>& stats,
                                                                std::int64_t day, bool english);

}  // namespace quillet::recommendations
