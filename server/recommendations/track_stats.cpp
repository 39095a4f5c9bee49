#include "server/recommendations/track_stats.hpp"

#include <algorithm>
#include <limits>

#include "server/recommendations/jitter.hpp"

namespace quillet::recommendations {

namespace {

// Finds a record by track id in records ordered by id. Track ids are row ids, nearly always a
// dense range, so a table over the range answers in one step; ids spread far apart (more than a
// few times the number of records) are found by binary search instead.
class RecordIndex {
  public:
    explicit RecordIndex(std::vector<TrackStat>& records) : records_(records) {
        if (records.empty()) return;
        first_ = records.front().id;
        const auto range =
            static_cast<std::uint64_t>(records.back().id) - static_cast<std::uint64_t>(first_);
        if (range >= 4 * records.size() + 4096 || records.size() >= kNone) return;
        table_.assign(range + 1, kNone);
        for (std::size_t i = 0; i < records.size(); ++i)
            table_[static_cast<std::uint64_t>(records[i].id) - static_cast<std::uint64_t>(first_)] =
                static_cast<std::uint32_t>(i);
    }

    // The position of the record of `id`, or `records.size()` when there is none.
    std::size_t position(std::int64_t id) const {
        if (table_.empty()) {
            auto found = std::ranges::lower_bound(records_, id, {}, &TrackStat::id);
            return found != records_.end() && found->id == id
                       ? static_cast<std::size_t>(found - records_.begin())
                       : records_.size();
        }
        const auto offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
        if (offset >= table_.size() || table_[offset] == kNone) return records_.size();
        return table_[offset];
    }

    TrackStat* find(std::int64_t id) const {
        const std::size_t at = position(id);
        return at == records_.size() ? nullptr : &records_[at];
    }

  private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    std::vector<TrackStat>& records_;
    std::int64_t first_ = 0;
    std::vector<std::uint32_t> table_;  // by id − first_; kNone where no record has that id
};

}  // namespace

TrackStats stats_from_rows(catalogue::PlayStatRows rows, std::int64_t now) {
    TrackStats out;
    out.artists_ = std::move(rows.artists);
    std::vector<TrackStat>& stats = out.records_;
    stats.reserve(rows.tracks.size());
    for (const auto& track : rows.tracks) {
        stats.push_back(TrackStat{.id = track.id,
                                  .album_id = track.album_id,
                                  .artist = out.artists_[track.artist],
                                  .duration_ms = track.duration_ms});
    }
    // The statement's plan returns the tracks in id order; sorted only when it did not.
    if (!std::ranges::is_sorted(stats, {}, &TrackStat::id))
        std::ranges::sort(stats, {}, &TrackStat::id);
    const RecordIndex index(stats);

    // Every genre list in one array, each track's in the order of the rows: counted first, then
    // placed.
    std::vector<std::uint32_t> starts(stats.size() + 1, 0);
    for (const auto& row : rows.genres) {
        if (const std::size_t at = index.position(row.track_id); at < stats.size())
            ++starts[at + 1];
    }
    for (std::size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    out.genres_.resize(starts.back());
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const auto& row : rows.genres) {
        if (const std::size_t at = index.position(row.track_id); at < stats.size())
            out.genres_[next[at]++] = row.genre_id;
    }
    for (std::size_t i = 0; i < stats.size(); ++i) {
        stats[i].genres = std::span<const std::int64_t>(out.genres_)
                              .subspan(starts[i], starts[i + 1] - starts[i]);
    }

    for (const auto& play : rows.plays) {
        TrackStat* s = index.find(play.track_id);
        if (!s) continue;
        const double w = decay(now, play.played_at);
        if (play.completion >= 0.5) {
            s->plays += w;
        } else if (play.completion < 0.2) {
            s->skips += w;
        }
        s->last_played =
            s->last_played ? std::max(*s->last_played, play.played_at) : play.played_at;
    }
    for (std::int64_t id : rows.favourite_track_ids) {
        if (TrackStat* s = index.find(id)) s->favorite = true;
    }
    return out;
}

catalogue::Result<TrackStats> track_stats(catalogue::Library& library, std::int64_t now) {
    auto rows = catalogue::read_play_stat_rows(library);
    if (!rows) return std::unexpected(rows.error());
    return stats_from_rows(std::move(*rows), now);
}

}  // namespace quillet::recommendations
