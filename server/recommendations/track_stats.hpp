#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"
#include "server/catalogue/recommendation_rows.hpp"

// Listening statistics of every playable track, computed afresh on every call.
namespace quillet::recommendations {

struct TrackStat {
    std::int64_t id = 0;
    std::optional<std::int64_t> album_id = {};
    std::string_view artist = {};  // the track's display artist text
    std::int64_t duration_ms = 0;
    std::span<const std::int64_t> genres = {};
    double plays = 0;                              // decayed completed plays (completion ≥ 0.5)
    double skips = 0;                              // decayed skips (completion < 0.2)
    std::optional<std::int64_t> last_played = {};  // of any history row read
    bool favorite = false;
};

// The statistics of all playable tracks, ordered by track id. There is one record per track of
// the catalogue, so the records keep no storage of their own: their artist texts (each distinct
// text once) and genre lists (all in one array) live here, and a record is valid as long as the
// TrackStats it came from. Moving keeps the records valid; copying is not allowed.
class TrackStats {
  public:
    TrackStats() = default;
    TrackStats(TrackStats&&) noexcept = default;
    TrackStats& operator=(TrackStats&&) noexcept = default;
    TrackStats(const TrackStats&) = delete;
    TrackStats& operator=(const TrackStats&) = delete;

    const std::vector<TrackStat>& records() const { return records_; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const TrackStat& operator[](std::size_t i) const { return records_[i]; }

  private:
    friend TrackStats stats_from_rows(catalogue::PlayStatRows rows, std::int64_t now);

    std::vector<TrackStat> records_;
    std::deque<std::string> artists_;
    std::vector<std::int64_t> genres_;
};

// The statistics of the rows as seen at `now`, ordered by track id. Pure.
TrackStats stats_from_rows(catalogue::PlayStatRows rows, std::int64_t now);

// Reads the rows (one reader connection for all of them) and computes the statistics.
catalogue::Result<TrackStats> track_stats(catalogue::Library& library, std::int64_t now);

}  // namespace quillet::recommendations
