#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/track_stats.hpp"

// Radio picks for autoplay: tracks that continue the music of a zone's seed tracks.
namespace quillet::recommendations {

// Up to `count` track ids, best first, none of `exclude`, scored against the seeds (the most
// relevant first) by album similarity, shared artist and the listener's history; no two picks
// in a row by one artist, and no artist or album more than twice. Pure.
std::vector<std::int64_t> radio_picks(const Model& model, const std::vector<TrackStat>& stats,
                                      std::span<const std::int64_t> seeds,
                                      const std::set<std::int64_t>& exclude, std::size_t count,
                                      std::int64_t now);

// Builds the model and the statistics for `now` and picks.
catalogue::Result<std::vector<std::int64_t>> radio_tracks(catalogue::Library& library,
                                                          std::span<const std::int64_t> seeds,
                                                          const std::set<std::int64_t>& exclude,
                                                          std::size_t count, std::int64_t now);

}  // namespace quillet::recommendations
