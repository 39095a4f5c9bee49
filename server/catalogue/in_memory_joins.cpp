/*
 * Joins plays, genres and tracks already read into memory, using IdPositions to go from a track to
 * its album. complete_model_rows drives the rest: it drops empty albums, wraps the tracks in
 * AlbumTracks, then derives genres, play counts and recent plays from that one lookup. Track
 * counts must be filled in before it runs, which count_tracks can do, or the albums are dropped as
 * empty.
 */
#include "server/catalogue/in_memory_joins.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace quillet::catalogue::joins {

// positions_ is built from tracks_, not from the moved-from parameter, so tracks_ must be declared
// before it in the class.
AlbumTracks::AlbumTracks(std::vector<AlbumTrack> tracks)
    : tracks_(std::move(tracks)),
      positions_(IdPositions::of(tracks_, [](const AlbumTrack& track) { return track.track_id; })) {
}

std::optional<std::int64_t> AlbumTracks::album_of(std::int64_t track_id) const {
    const std::size_t at = position(track_id);
    if (at == IdPositions::none) return std::nullopt;
    return tracks_[at].album_id;
}

// Needs the tracks of an album next to each other. Each genre is listed once per album, where
// first met, with a track's own genres ascending: tracks with genres {5, 2} and {1, 2} give 2, 5,
// 1.
std::vector<ModelRows::AlbumGenre> album_genres(
    const AlbumTracks& tracks, const std::vector<PlayStatRows::TrackGenre>& genres) {
    const auto& in_order = tracks.in_album_order();
    GroupedValues by_track = group_by_position(
        in_order.size(), genres,
        [&](const PlayStatRows::TrackGenre& genre) { return tracks.position(genre.track_id); },
        [](const PlayStatRows::TrackGenre& genre) { return genre.genre_id; });
    std::vector<ModelRows::AlbumGenre> out;
    std::size_t album_start = 0;
    for (std::size_t i = 0; i < in_order.size(); ++i) {
        const std::int64_t album_id = in_order[i].album_id;
        // album_start is where the current album's entries begin in `out`. It moves to the end
        // once the entry there belongs to another album; if albums without genres added nothing,
        // it is already at the end.
        if (album_start < out.size() && out[album_start].album_id != album_id)
            album_start = out.size();
        const auto first = by_track.values.begin() + by_track.starts[i];
        const auto last = by_track.values.begin() + by_track.starts[i + 1];
        if (last - first > 1) std::sort(first, last);
        for (const std::int64_t genre_id : std::ranges::subrange(first, last)) {
            // Taken anew for each genre because push_back can reallocate `out`. Only the current
            // album's entries are searched.
            const auto album = std::span(out).subspan(album_start);
            if (std::ranges::find(album, genre_id, &ModelRows::AlbumGenre::genre_id) == album.end())
                out.push_back({album_id, genre_id});
        }
    }
    return out;
}

std::vector<ModelRows::PlayCount> play_counts(const std::vector<PlayStatRows::Play>& history,
                                              const AlbumTracks& albums) {
    struct Completed {
        std::int64_t album_id;
        std::int64_t track_id;
        std::int64_t played_at;
    };
    std::vector<Completed> completed;
    for (const auto& play : history) {
        // Exactly half counts as completed. Written as a negation, the test also drops a NaN.
        if (!(play.completion >= 0.5)) continue;
        if (const auto album = albums.album_of(play.track_id))
            completed.push_back({*album, play.track_id, play.played_at});
    }
    // Brings plays of the same track together, so distinct tracks can be counted by comparing
    // neighbours.
    std::ranges::sort(completed, {}, [](const Completed& c) {
        return std::pair{c.album_id, c.track_id};
    });
    std::vector<ModelRows::PlayCount> out;
    for (std::size_t i = 0; i < completed.size(); ++i) {
        const Completed& c = completed[i];
        if (out.empty() || out.back().album_id != c.album_id)
            out.push_back({c.album_id, 0, c.played_at});
        // Completed plays of track 4 at 100 and 300 and of track 5 at 200 give two played tracks,
        // last played at 300. The maximum is needed because times are not part of the sort.
        ModelRows::PlayCount& count = out.back();
        if (i == 0 || completed[i - 1].album_id != c.album_id ||
            completed[i - 1].track_id != c.track_id)
            ++count.played_tracks;
        count.last_played = std::max(count.last_played, c.played_at);
    }
    return out;
}

std::vector<PlayStatRows::Play> by_play_time(std::vector<PlayStatRows::Play> history) {
    const auto newer = [](const PlayStatRows::Play& x, const PlayStatRows::Play& y) {
        return x.played_at > y.played_at;
    };
    // Newest first; the stable sort keeps plays with equal times in their given order.
    if (!std::ranges::is_sorted(history, newer)) std::ranges::stable_sort(history, newer);
    return history;
}

// Expects the newest play first, since it stops at the limit. Plays of tracks without an album do
// not use up the limit, and completion is passed on without filtering.
std::vector<ModelRows::RecentPlay> recent_plays(const std::vector<PlayStatRows::Play>& history,
                                                const AlbumTracks& albums) {
    std::vector<ModelRows::RecentPlay> out;
    for (const auto& play : history) {
        if (out.size() == recent_play_limit) break;
        if (const auto album = albums.album_of(play.track_id))
            out.push_back({*album, play.played_at, play.completion});
    }
    return out;
}

// Takes one album id per track and adds to the counts already there, so they should start at zero.
// Ids that match no album are skipped.
void count_tracks(std::vector<ModelRows::Album>& albums, std::span<const std::int64_t> album_ids) {
    const auto positions =
        IdPositions::of(albums, [](const ModelRows::Album& album) { return album.id; });
    for (const std::int64_t album_id : album_ids) {
        if (const std::size_t at = positions.position(album_id); at != IdPositions::none)
            ++albums[at].track_count;
    }
}

void complete_model_rows(ModelRows& rows, std::vector<AlbumTrack> album_tracks,
                         const std::vector<PlayStatRows::TrackGenre>& genres,
                         const std::vector<PlayStatRows::Play>& history) {
    std::erase_if(rows.albums,
                  [](const ModelRows::Album& album) { return album.track_count == 0; });
    const AlbumTracks albums(std::move(album_tracks));
    rows.genres = album_genres(albums, genres);
    rows.play_counts = play_counts(history, albums);
    // by_play_time sorts a copy, leaving the caller's history as it was; play_counts above needs
    // no order.
    rows.recent_plays = recent_plays(by_play_time(history), albums);
}

}  // namespace quillet::catalogue::joins
