#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/catalogue/library.hpp"

// The catalogue rows the recommendations are computed from. Every call only reads; the bulk
// reads hold one reader connection for all their statements (no transaction encloses them).
namespace quillet::catalogue {

// Rows of the album model, read in one go.
struct ModelRows {
    struct Album {
        std::int64_t id = 0;
        std::optional<std::int64_t> artist = {};
        std::optional<std::string> label = {};
        std::optional<std::int64_t> year = {};
        std::int64_t added_at = 0;
        std::int64_t track_count = 0;  // available tracks on online sources
    };
    struct AlbumGenre {
        std::int64_t album_id = 0;
        std::int64_t genre_id = 0;
    };
    struct Credits {
        std::int64_t album_id = 0;
        std::string data = {};  // the stored JSON text
    };
    struct PlayCount {
        std::int64_t album_id = 0;
        std::int64_t played_tracks = 0;  // distinct tracks played at least half-way
        std::int64_t last_played = 0;
    };
    struct Favourites {
        std::int64_t album_id = 0;
        std::int64_t count = 0;
    };
    struct RecentPlay {
        std::int64_t album_id = 0;
        std::int64_t played_at = 0;
        double completion = 0;
    };

    std::vector<Album> albums = {};  // albums with an available track on an online source
    std::vector<AlbumGenre> genres = {};
    std::vector<Credits> credits = {};
    std::vector<PlayCount> play_counts = {};
    std::vector<Favourites> favourites = {};
    std::vector<RecentPlay> recent_plays = {};  // newest first, at most 20000
};

// Rows of the per-track play statistics, read in one go. About one row per track of the
// catalogue, so they are kept flat: each artist text once, the rows in plain vectors.
struct PlayStatRows {
    struct Track {
        std::int64_t id = 0;
        std::optional<std::int64_t> album_id = {};
        std::uint32_t artist = 0;  // index into `artists`
        std::int64_t duration_ms = 0;
    };
    struct TrackGenre {
        std::int64_t track_id = 0;
        std::int64_t genre_id = 0;
    };
    struct Play {
        std::int64_t track_id = 0;
        std::int64_t played_at = 0;
        double completion = 0;
    };

    std::vector<Track> tracks = {};  // available tracks on online sources
    // The distinct artist texts of the tracks. A deque never moves its elements, so views of
    // them stay valid while it grows and when it is moved.
    std::deque<std::string> artists = {};
    std::vector<TrackGenre> genres = {};
    std::vector<Play> plays = {};  // the 20000 most recently inserted history rows, newest first
    std::vector<std::int64_t> favourite_track_ids = {};
};

Result<ModelRows> read_model_rows(Library& library);
Result<PlayStatRows> read_play_stat_rows(Library& library);

// The rows of both, for a request that needs both: the statements that would read the same rows
// twice (the tracks, their genres, the history) run once.
struct RecommendationRows {
    ModelRows model;
    PlayStatRows stats;
};
Result<RecommendationRows> read_recommendation_rows(Library& library);

// The model rows that the likeness of two albums is computed from: the albums with a playable
// track (`track_count` left 0: their tracks are not counted), their genres, credits and recent
// plays. Favourites and play counts are not read.
Result<ModelRows> read_likeness_rows(Library& library);

// Single lookups, each on a reader taken for that statement only. A missing row is an error.
Result<std::string> album_title(Library& library, std::int64_t album_id);
Result<std::string> artist_name(Library& library, std::int64_t artist_id);
Result<std::unordered_map<std::int64_t, std::string>> genre_names(Library& library);
// Albums with a track of 24 bits or more.
Result<std::unordered_set<std::int64_t>> hires_album_ids(Library& library);

}  // namespace quillet::catalogue
