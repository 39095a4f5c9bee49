#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "server/catalogue/id_positions.hpp"
#include "server/catalogue/recommendation_rows.hpp"

// The joins of the recommendation rows, made in memory over rows that each come from one scan of
// a table or an index: a lookup of a track row per track or per play costs more than reading
// every row once.
namespace quillet::catalogue::joins {

inline constexpr std::size_t recent_play_limit = 20000;

// A track of an album.
struct AlbumTrack {
    std::int64_t album_id = 0;
    std::int64_t track_id = 0;
};

// The tracks of albums in album order, found by track id.
class AlbumTracks {
  public:
    explicit AlbumTracks(std::vector<AlbumTrack> tracks);

    const std::vector<AlbumTrack>& in_album_order() const { return tracks_; }
    // The position of the track in album order, or IdPositions::none.
    std::size_t position(std::int64_t track_id) const { return positions_.position(track_id); }
    std::optional<std::int64_t> album_of(std::int64_t track_id) const;

  private:
    std::vector<AlbumTrack> tracks_;
    IdPositions positions_;
};

// Each album's distinct genres: its tracks in album order, each track's genres by id, a genre
// kept where it first appears (the order of a join of the albums' tracks, walked through the
// tracks_album index, with the track_genres key). `tracks` holds each album's tracks together.
std::vector<ModelRows::AlbumGenre> album_genres(
    const AlbumTracks& tracks, const std::vector<PlayStatRows::TrackGenre>& genres);

// Per album, ordered by album id: the distinct tracks of the history played at least half-way,
// and the latest of those plays.
std::vector<ModelRows::PlayCount> play_counts(const std::vector<PlayStatRows::Play>& history,
                                              const AlbumTracks& albums);

// The history ordered by play time, newest first; `history` is ordered by row id, newest first,
// which stays the order of plays made at the same time.
std::vector<PlayStatRows::Play> by_play_time(std::vector<PlayStatRows::Play> history);

// The first `recent_play_limit` plays of `history` (newest first) of tracks that have an album.
std::vector<ModelRows::RecentPlay> recent_plays(const std::vector<PlayStatRows::Play>& history,
                                                const AlbumTracks& albums);

// Counts the playable tracks of each album from their album ids; tracks of albums without a row
// are left out.
void count_tracks(std::vector<ModelRows::Album>& albums, std::span<const std::int64_t> album_ids);

// Completes the model's rows read so far (the albums with their tracks counted, the credits and
// the favourites) from the album order of the tracks, the genre rows and the history (ordered
// by row id, newest first): drops albums without a playable track and fills the genres, play
// counts and recent plays.
void complete_model_rows(ModelRows& rows, std::vector<AlbumTrack> album_tracks,
                         const std::vector<PlayStatRows::TrackGenre>& genres,
                         const std::vector<PlayStatRows::Play>& history);

}  // namespace quillet::catalogue::joins
