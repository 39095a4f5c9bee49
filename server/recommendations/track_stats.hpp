#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/library.hpp"
#include "server/catalogue/recommendation_rows.hpp"

// Listening statistics of every playable track, computed afresh on every call.
namespace quillet::recommendations {

struct TrackStat {
    std::int64_t id = 0;
    std::optional<std::int64_t> album_id = {};
    std::string artist = {};  // the track's display artist text
    std::int64_t duration_ms = 0;
    std::vector<std::int64_t> genres = {};
    double plays = 0;                              // decayed completed plays (completion ≥ 0.5)
    double skips = 0;                              // decayed skips (completion < 0.2)
    std::optional<std::int64_t> last_played = {};  // of any history row read
    bool favorite = false;
};

// The statistics of the rows as seen at `now`, ordered by track id. Pure.
std::vector<TrackStat> stats_from_rows(catalogue::PlayStatRows rows, std::int64_t now);

// Reads the rows (one reader connection for all of them) and computes the statistics.
catalogue::Result<std::vector<TrackStat>> track_stats(catalogue::Library& library,
                                                      std::int64_t now);

}  // namespace quillet::recommendations
