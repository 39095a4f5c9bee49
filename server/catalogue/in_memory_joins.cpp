#include "server/catalogue/in_memory_joins.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace quillet::catalogue::joins {

std::vector<ModelRows::AlbumGenre> album_genres(const std::vector<AlbumTrack>& tracks,
                                                const std::vector<StoredGenre>& genres) {
    std::vector<ModelRows::AlbumGenre> out;
    std::size_t album_start = 0;
    for (const AlbumTrack& track : tracks) {
        if (album_start < out.size() && out[album_start].album_id != track.album_id)
            album_start = out.size();
        for (const StoredGenre& genre :
             std::ranges::equal_range(genres, track.track_id, {}, &StoredGenre::track_id)) {
            const auto album = std::span(out).subspan(album_start);
            if (std::ranges::find(album, genre.genre_id, &ModelRows::AlbumGenre::genre_id) ==
                album.end())
                out.push_back({track.album_id, genre.genre_id});
        }
    }
    return out;
}

std::vector<PlayStatRows::TrackGenre> genres_as_stored(std::vector<StoredGenre> genres) {
    for (auto first = genres.begin(); first != genres.end();) {
        const auto last = std::ranges::find_if(first, genres.end(), [&](const StoredGenre& g) {
            return g.track_id != first->track_id;
        });
        if (last - first > 1) std::ranges::sort(first, last, {}, &StoredGenre::row_id);
        first = last;
    }
    std::vector<PlayStatRows::TrackGenre> out;
    out.reserve(genres.size());
    for (const StoredGenre& genre : genres)
        out.push_back({genre.track_id, genre.genre_id});
    return out;
}

TrackAlbums::TrackAlbums(std::vector<AlbumTrack> tracks) : tracks_(std::move(tracks)) {
    if (!std::ranges::is_sorted(tracks_, {}, &AlbumTrack::track_id))
        std::ranges::sort(tracks_, {}, &AlbumTrack::track_id);
}

std::optional<std::int64_t> TrackAlbums::album_of(std::int64_t track_id) const {
    auto found = std::ranges::lower_bound(tracks_, track_id, {}, &AlbumTrack::track_id);
    if (found == tracks_.end() || found->track_id != track_id) return std::nullopt;
    return found->album_id;
}

std::vector<ModelRows::PlayCount> play_counts(const std::vector<PlayStatRows::Play>& history,
                                              const TrackAlbums& albums) {
    struct Completed {
        std::int64_t album_id;
        std::int64_t track_id;
        std::int64_t played_at;
    };
    std::vector<Completed> completed;
    for (const auto& play : history) {
        if (!(play.completion >= 0.5)) continue;
        if (const auto album = albums.album_of(play.track_id))
            completed.push_back({*album, play.track_id, play.played_at});
    }
    std::ranges::sort(completed, {}, [](const Completed& c) {
        return std::pair{c.album_id, c.track_id};
    });
    std::vector<ModelRows::PlayCount> out;
    for (std::size_t i = 0; i < completed.size(); ++i) {
        const Completed& c = completed[i];
        if (out.empty() || out.back().album_id != c.album_id)
            out.push_back({c.album_id, 0, c.played_at});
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
    if (!std::ranges::is_sorted(history, newer)) std::ranges::stable_sort(history, newer);
    return history;
}

std::vector<ModelRows::RecentPlay> recent_plays(const std::vector<PlayStatRows::Play>& history,
                                                const TrackAlbums& albums) {
    std::vector<ModelRows::RecentPlay> out;
    for (const auto& play : history) {
        if (out.size() == recent_play_limit) break;
        if (const auto album = albums.album_of(play.track_id))
            out.push_back({*album, play.played_at, play.completion});
    }
    return out;
}

void count_track(std::vector<ModelRows::Album>& albums, std::int64_t album_id) {
    auto found = std::ranges::lower_bound(albums, album_id, {}, &ModelRows::Album::id);
    if (found != albums.end() && found->id == album_id) ++found->track_count;
}

void complete_model_rows(ModelRows& rows, std::vector<AlbumTrack> album_tracks,
                         const std::vector<StoredGenre>& genres,
                         const std::vector<PlayStatRows::Play>& history) {
    std::erase_if(rows.albums,
                  [](const ModelRows::Album& album) { return album.track_count == 0; });
    rows.genres = album_genres(album_tracks, genres);
    const TrackAlbums albums(std::move(album_tracks));
    rows.play_counts = play_counts(history, albums);
    rows.recent_plays = recent_plays(by_play_time(history), albums);
}

}  // namespace quillet::catalogue::joins
