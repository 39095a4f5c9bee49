/*
 * Turns the catalogue's raw rows into one record per track, with plays and skips weighted by age.
 * The order of steps matters: records hold views into the artist texts and genre array of the same
 * TrackStats, and the index holds positions in the sorted records. So the texts move in first,
 * sorting comes before indexing, and the records are not reordered afterwards.
 */
#include "server/recommendations/track_stats.hpp"

#include <algorithm>

#include "server/catalogue/id_positions.hpp"
#include "server/recommendations/jitter.hpp"

namespace quillet::recommendations {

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
    const auto index = catalogue::IdPositions::of(stats, [](const TrackStat& s) { return s.id; });
    const auto find = [&](std::int64_t id) -> TrackStat* {
        const std::size_t at = index.position(id);
        return at == catalogue::IdPositions::none ? nullptr : &stats[at];
    };

    // Every genre list in one array, each track's in the order of the rows.
    catalogue::GroupedValues genres = catalogue::group_by_position(
        stats.size(), rows.genres,
        [&](const catalogue::PlayStatRows::TrackGenre& row) {
            return index.position(row.track_id);
        },
        [](const catalogue::PlayStatRows::TrackGenre& row) { return row.genre_id; });
    out.genres_ = std::move(genres.values);
    for (std::size_t i = 0; i < stats.size(); ++i) {
        // Track i owns the values from starts[i] up to starts[i + 1]; equal starts give an empty
        // list. The spans are made after the move so that they refer to the array the result owns.
        stats[i].genres = std::span<const std::int64_t>(out.genres_)
                              .subspan(genres.starts[i], genres.starts[i + 1] - genres.starts[i]);
    }

    for (const auto& play : rows.plays) {
        TrackStat* s = find(play.track_id);
        if (!s) continue;
        const double w = decay(now, play.played_at);
        if (play.completion >= 0.5) {
            s->plays += w;
        } else if (play.completion < 0.2) {
            // A completion from 0.2 up to 0.5 adds to neither sum, but still updates last_played
            // below.
            s->skips += w;
        }
        // Takes the maximum, so the history rows may come in any order.
        s->last_played =
            s->last_played ? std::max(*s->last_played, play.played_at) : play.played_at;
    }
    for (std::int64_t id : rows.favourite_track_ids) {
        if (TrackStat* s = find(id)) s->favorite = true;
    }
    return out;
}

catalogue::Result<TrackStats> track_stats(catalogue::Library& library, std::int64_t now) {
    auto rows = catalogue::read_play_stat_rows(library);
    if (!rows) return std::unexpected(rows.error());
    return stats_from_rows(std::move(*rows), now);
}

}  // namespace quillet::recommendations
