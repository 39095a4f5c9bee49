#include "server/recommendations/track_stats.hpp"

#include <algorithm>
#include <unordered_map>

#include "server/recommendations/jitter.hpp"

namespace quillet::recommendations {

std::vector<TrackStat> stats_from_rows(catalogue::PlayStatRows rows, std::int64_t now) {
    std::vector<TrackStat> stats;
    stats.reserve(rows.tracks.size());
    for (auto& track : rows.tracks) {
        stats.push_back(TrackStat{.id = track.id,
                                  .album_id = track.album_id,
                                  .artist = std::move(track.artist),
                                  .duration_ms = track.duration_ms});
    }
    std::ranges::sort(stats, {}, &TrackStat::id);
    std::unordered_map<std::int64_t, std::size_t> index;
    index.reserve(stats.size());
    for (std::size_t i = 0; i < stats.size(); ++i)
        index.emplace(stats[i].id, i);
    const auto stat_of = [&](std::int64_t track_id) -> TrackStat* {
        auto found = index.find(track_id);
        return found == index.end() ? nullptr : &stats[found->second];
    };

    for (const auto& row : rows.genres) {
        if (TrackStat* s = stat_of(row.track_id)) s->genres.push_back(row.genre_id);
    }
    for (const auto& play : rows.plays) {
        TrackStat* s = stat_of(play.track_id);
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
        if (TrackStat* s = stat_of(id)) s->favorite = true;
    }
    return stats;
}

catalogue::Result<std::vector<TrackStat>> track_stats(catalogue::Library& library,
                                                      std::int64_t now) {
    auto rows = catalogue::read_play_stat_rows(library);
    if (!rows) return std::unexpected(rows.error());
    return stats_from_rows(std::move(*rows), now);
}

}  // namespace quillet::recommendations
