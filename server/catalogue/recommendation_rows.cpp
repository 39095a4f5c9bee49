#include "server/catalogue/recommendation_rows.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace quillet::catalogue {

namespace {

// Steps through the rows of the cached statement `sql`, calling `visit(Row&)` on each.
template <class Visit>
Result<void> walk_rows(sqlite::Database& db, std::string_view sql, Visit&& visit) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    (*statement)->reset();
    auto walked = sqlite::for_each_row(**statement, visit);
    (*statement)->reset();
    return walked;
}

template <class Item, class Map>
Result<void> collect_into(sqlite::Database& db, std::string_view sql, std::vector<Item>& out,
                          Map&& map) {
    return walk_rows(db, sql, [&](sqlite::Row& row) { out.push_back(map(row)); });
}

template <class Map>
auto single_lookup(Library& library, std::string_view sql, std::int64_t id, Map&& map)
    -> Result<std::invoke_result_t<Map&, sqlite::Row&>> {
    auto db = library.pool().read();
    auto statement = db->cached(sql);
    if (!statement) return std::unexpected(statement.error());
    (*statement)->reset();
    if (auto bound = (*statement)->bind_all(id); !bound) return std::unexpected(bound.error());
    auto value = sqlite::single_row(**statement, map);
    (*statement)->reset();
    return value;
}

// One copy of each distinct text, for rows that repeat a few texts many times.
class TextInterner {
  public:
    explicit TextInterner(std::deque<std::string>& texts) : texts_(texts) {}

    std::uint32_t index_of(std::string_view text) {
        auto found = indexes_.find(text);
        if (found != indexes_.end()) return found->second;
        const auto index = static_cast<std::uint32_t>(texts_.size());
        indexes_.emplace(texts_.emplace_back(text), index);
        return index;
    }

  private:
    std::deque<std::string>& texts_;
    std::unordered_map<std::string_view, std::uint32_t> indexes_;  // views of `texts_`
};

constexpr std::size_t recent_play_limit = 20000;

// A track of an album.
struct AlbumTrack {
    std::int64_t album_id = 0;
    std::int64_t track_id = 0;
};

// Counts each album's available tracks on online sources; `albums` is ordered by id. Every
// track is read in one scan of the table: the tracks_album index would lead to a lookup of
// each track's row.
Result<void> count_playable_tracks(sqlite::Database& db, std::vector<ModelRows::Album>& albums) {
    return walk_rows(db,
                     "SELECT t.album_id FROM tracks t JOIN sources s ON s.id = t.source_id\n"
                     "                 WHERE t.available = 1 AND s.online = 1",
                     [&](sqlite::Row& row) {
                         const auto album_id = row.optional_integer(0);
                         if (!album_id) return;
                         auto found =
                             std::ranges::lower_bound(albums, *album_id, {}, &ModelRows::Album::id);
                         if (found != albums.end() && found->id == *album_id) ++found->track_count;
                     });
}

// Each album's distinct genres: its tracks in the order given, each track's genres in the order
// given, a genre kept where it first appears. `tracks` holds each album's tracks together;
// `track_genres` is ordered by track id.
std::vector<ModelRows::AlbumGenre> album_genres(
    const std::vector<AlbumTrack>& tracks,
    const std::vector<PlayStatRows::TrackGenre>& track_genres) {
    std::vector<ModelRows::AlbumGenre> out;
    std::size_t album_start = 0;
    for (const AlbumTrack& track : tracks) {
        if (album_start < out.size() && out[album_start].album_id != track.album_id)
            album_start = out.size();
        for (const auto& genre : std::ranges::equal_range(track_genres, track.track_id, {},
                                                          &PlayStatRows::TrackGenre::track_id)) {
            const auto album = std::span(out).subspan(album_start);
            if (std::ranges::find(album, genre.genre_id, &ModelRows::AlbumGenre::genre_id) ==
                album.end())
                out.push_back({track.album_id, genre.genre_id});
        }
    }
    return out;
}

// The album of each track that has one, found by track id.
class TrackAlbums {
  public:
    explicit TrackAlbums(std::vector<AlbumTrack> tracks) : tracks_(std::move(tracks)) {
        if (!std::ranges::is_sorted(tracks_, {}, &AlbumTrack::track_id))
            std::ranges::sort(tracks_, {}, &AlbumTrack::track_id);
    }

    std::optional<std::int64_t> album_of(std::int64_t track_id) const {
        auto found = std::ranges::lower_bound(tracks_, track_id, {}, &AlbumTrack::track_id);
        if (found == tracks_.end() || found->track_id != track_id) return std::nullopt;
        return found->album_id;
    }

  private:
    std::vector<AlbumTrack> tracks_;  // by track id
};

// Per album, ordered by album id: the distinct tracks of the history played at least half-way,
// and the latest of those plays.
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

// The newest plays of tracks that have an album; `history` is ordered newest first.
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

}  // namespace

Result<ModelRows> read_model_rows(Library& library) {
    ModelRows rows;
    std::vector<AlbumTrack> album_tracks;
    std::vector<PlayStatRows::TrackGenre> track_genres;
    std::vector<PlayStatRows::Play> history;
    auto db = library.pool().read();
    auto done = collect_into(
        *db, "SELECT id, album_artist_id, label, year, added_at FROM albums ORDER BY id",
        rows.albums, [](sqlite::Row& row) {
            return ModelRows::Album{.id = row.integer(0),
                                    .artist = row.optional_integer(1),
                                    .label = row.optional_text(2),
                                    .year = row.optional_integer(3),
                                    .added_at = row.integer(4)};
        });
    if (done) done = count_playable_tracks(*db, rows.albums);
    // The tracks in the order of the tracks_album index and the genres in the order of the
    // track_genres key: the order in which the join over both used to give them.
    if (done) {
        done = collect_into(*db,
                            "SELECT album_id, id FROM tracks WHERE album_id IS NOT NULL\n"
                            "                 ORDER BY album_id, disc_no, track_no, id",
                            album_tracks, [](sqlite::Row& row) {
                                return AlbumTrack{row.integer(0), row.integer(1)};
                            });
    }
    if (done) {
        done = collect_into(
            *db, "SELECT track_id, genre_id FROM track_genres ORDER BY track_id, genre_id",
            track_genres, [](sqlite::Row& row) {
                return PlayStatRows::TrackGenre{row.integer(0), row.integer(1)};
            });
    }
    if (done) {
        done = collect_into(*db, "SELECT album_id, data FROM album_credits", rows.credits,
                            [](sqlite::Row& row) {
                                return ModelRows::Credits{row.integer(0), row.text(1)};
                            });
    }
    if (done) {
        done =
            collect_into(*db,
                         "SELECT track_id, played_at, completion FROM play_history\n"
                         "                 ORDER BY played_at DESC, id DESC",
                         history, [](sqlite::Row& row) {
                             return PlayStatRows::Play{row.integer(0), row.integer(1), row.real(2)};
                         });
    }
    if (done) {
        done = collect_into(
            *db,
            "SELECT t.album_id, count(*) FROM playlist_items pi\n"
            "                 JOIN playlists p ON p.id = pi.playlist_id AND p.kind = "
            "'favorites'\n"
            "                 JOIN tracks t ON t.id = pi.track_id WHERE t.album_id IS NOT NULL "
            "GROUP BY t.album_id",
            rows.favourites, [](sqlite::Row& row) {
                return ModelRows::Favourites{row.integer(0), row.integer(1)};
            });
    }
    if (!done) return std::unexpected(done.error());
    std::erase_if(rows.albums,
                  [](const ModelRows::Album& album) { return album.track_count == 0; });
    rows.genres = album_genres(album_tracks, track_genres);
    const TrackAlbums albums_of(std::move(album_tracks));
    rows.play_counts = play_counts(history, albums_of);
    rows.recent_plays = recent_plays(history, albums_of);
    return rows;
}

Result<PlayStatRows> read_play_stat_rows(Library& library) {
    PlayStatRows rows;
    auto db = library.pool().read();
    TextInterner artists(rows.artists);
    auto done = collect_into(
        *db,
        "SELECT t.id, t.album_id, t.artist_display, t.duration_ms FROM tracks t JOIN sources s "
        "ON s.id = t.source_id\n"
        "                 WHERE t.available = 1 AND s.online = 1",
        rows.tracks, [&](sqlite::Row& row) {
            return PlayStatRows::Track{.id = row.integer(0),
                                       .album_id = row.optional_integer(1),
                                       .artist = artists.index_of(row.text_view(2)),
                                       .duration_ms = row.integer(3)};
        });
    if (done) {
        done = collect_into(*db, "SELECT track_id, genre_id FROM track_genres", rows.genres,
                            [](sqlite::Row& row) {
                                return PlayStatRows::TrackGenre{row.integer(0), row.integer(1)};
                            });
    }
    if (done) {
        done = collect_into(
            *db,
            "SELECT track_id, played_at, completion FROM play_history ORDER BY id DESC LIMIT "
            "20000",
            rows.plays, [](sqlite::Row& row) {
                return PlayStatRows::Play{row.integer(0), row.integer(1), row.real(2)};
            });
    }
    if (done) {
        done =
            collect_into(*db,
                         "SELECT pi.track_id FROM playlist_items pi JOIN playlists p ON p.id = "
                         "pi.playlist_id AND p.kind = 'favorites'",
                         rows.favourite_track_ids, [](sqlite::Row& row) { return row.integer(0); });
    }
    if (!done) return std::unexpected(done.error());
    return rows;
}

Result<std::string> album_title(Library& library, std::int64_t album_id) {
    return single_lookup(library, "SELECT title FROM albums WHERE id = ?", album_id,
                         [](sqlite::Row& row) { return row.text(0); });
}

Result<std::string> artist_name(Library& library, std::int64_t artist_id) {
    return single_lookup(library, "SELECT name FROM artists WHERE id = ?", artist_id,
                         [](sqlite::Row& row) { return row.text(0); });
}

Result<std::unordered_map<std::int64_t, std::string>> genre_names(Library& library) {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
        auto db = library.pool().read();
        auto done = collect_into(*db, "SELECT id, name FROM genres", rows, [](sqlite::Row& row) {
            return std::pair{row.integer(0), row.text(1)};
        });
        if (!done) return std::unexpected(done.error());
    }
    std::unordered_map<std::int64_t, std::string> names;
    for (auto& [id, name] : rows)
        names.emplace(id, std::move(name));
    return names;
}

Result<std::unordered_set<std::int64_t>> hires_album_ids(Library& library) {
    std::vector<std::int64_t> ids;
    {
        auto db = library.pool().read();
        auto done = collect_into(
            *db, "SELECT DISTINCT album_id FROM tracks WHERE bits >= 24 AND album_id IS NOT NULL",
            ids, [](sqlite::Row& row) { return row.integer(0); });
        if (!done) return std::unexpected(done.error());
    }
    return std::unordered_set<std::int64_t>(ids.begin(), ids.end());
}

}  // namespace quillet::catalogue
