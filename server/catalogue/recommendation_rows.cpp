/*
 * Reads the catalogue rows for recommendations in bulk, with simple statements whose results are
 * joined in memory afterwards. Each bulk read takes one reader, fills its vectors through
 * `collect_into`, and stops at the first statement that fails, returning that error instead of
 * partial rows. The model reads also gather album tracks, track genres and the play history in a
 * `ModelSources`, from which the `joins` functions derive the per-album rows. The combined read
 * shares those sources between the model and the statistics, so it must derive the model before it
 * gives them away. The small lookups at the end take a reader of their own.
 */
#include "server/catalogue/recommendation_rows.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "server/catalogue/in_memory_joins.hpp"

namespace quillet::catalogue {

namespace {

// Steps through the rows of the cached statement `sql`, calling `visit(Row&)` on each.
template <class Visit>
Result<void> walk_rows(sqlite::Database& db, std::string_view sql, Visit&& visit) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    (*statement)->reset();
    // The cached statement outlives this call, so it is reset on both sides of the walk: the next
    // user finds it at its start, and a walk cut short by an error does not keep its read open.
    auto walked = sqlite::for_each_row(**statement, visit);
    (*statement)->reset();
    return walked;
}

// Appends one mapped item per row and does not clear `out` first. After a failure `out` keeps the
// rows read so far, so callers look at the result before they use it.
template <class Item, class Map>
Result<void> collect_into(sqlite::Database& db, std::string_view sql, std::vector<Item>& out,
                          Map&& map) {
    return walk_rows(db, sql, [&](sqlite::Row& row) { out.push_back(map(row)); });
}

// The value must own its data: the reset ends the life of the row's text, and the reader goes back
// to the pool on return. That is why the title and name lookups map with `text` and not
// `text_view`.
template <class Map>
auto single_lookup(Library& library, std::string_view sql, std::int64_t id, Map&& map)
    -> Result<std::invoke_result_t<Map&, sqlite::Row&>> {
    auto db = library.pool().read();
    auto statement = db->cached(sql);
    if (!statement) return std::unexpected(statement.error());
    (*statement)->reset();
    // SQLite refuses to bind to a statement that is still in the middle of its rows, hence the
    // reset before this.
    if (auto bound = (*statement)->bind_all(id); !bound) return std::unexpected(bound.error());
    auto value = sqlite::single_row(**statement, map);
    (*statement)->reset();
    return value;
}

// One copy of each distinct text, for rows that repeat a few texts many times.
class TextInterner {
  public:
    // Texts already in the deque are not indexed, so the deque should be empty at the start if
    // each text is to be kept once.
    explicit TextInterner(std::deque<std::string>& texts) : texts_(texts) {}

    // Gives the position of `text` in the deque, adding it on first sight: the texts A, B, A give
    // 0, 1, 0.
    std::uint32_t index_of(std::string_view text) {
        auto found = indexes_.find(text);
        if (found != indexes_.end()) return found->second;
        const auto index = static_cast<std::uint32_t>(texts_.size());
        // The key views the stored copy, not the argument, which may be a row's text that is gone
        // at the next step. This relies on the deque leaving its elements in place as it grows; in
        // a vector, short strings would move along with their characters.
        indexes_.emplace(texts_.emplace_back(text), index);
        return index;
    }

  private:
    std::deque<std::string>& texts_;
    std::unordered_map<std::string_view, std::uint32_t> indexes_;  // views of `texts_`
};

using joins::AlbumTrack;

// The statistics read the plays of this many of the latest history rows (the LIMIT of
// read_play_stat_rows's statement).
constexpr std::size_t stat_play_limit = 20000;

// Every track_genres row, in the order they were stored.
Result<void> read_track_genres(sqlite::Database& db,
                               std::vector<PlayStatRows::TrackGenre>& genres) {
    return collect_into(db, "SELECT track_id, genre_id FROM track_genres", genres,
                        [](sqlite::Row& row) {
                            return PlayStatRows::TrackGenre{row.integer(0), row.integer(1)};
                        });
}

// Every history row, the latest inserted first.
Result<void> read_history(sqlite::Database& db, std::vector<PlayStatRows::Play>& history) {
    // Without a LIMIT, because the model is completed from the whole history. The descending id
    // lets `read_recommendation_rows` cut the same rows to the latest ones by dropping the tail.
    return collect_into(db,
                        "SELECT track_id, played_at, completion FROM play_history ORDER BY id DESC",
                        history, [](sqlite::Row& row) {
                            return PlayStatRows::Play{row.integer(0), row.integer(1), row.real(2)};
                        });
}

// What the model's rows are completed from (joins::complete_model_rows).
struct ModelSources {
    std::vector<AlbumTrack> album_tracks;  // in the order of the tracks_album index
    std::vector<PlayStatRows::TrackGenre> genres;
    std::vector<PlayStatRows::Play> history;
};

// Shared by both album statements, which must therefore select the same five columns in the same
// order.
ModelRows::Album album_of_row(sqlite::Row& row) {
    return ModelRows::Album{.id = row.integer(0),
                            .artist = row.optional_integer(1),
                            .label = row.optional_text(2),
                            .year = row.optional_integer(3),
                            .added_at = row.integer(4)};
}

// Every album, ordered by id, no track counted yet.
Result<void> read_all_albums(sqlite::Database& db, ModelRows& rows) {
    return collect_into(db,
                        "SELECT id, album_artist_id, label, year, added_at FROM albums ORDER BY id",
                        rows.albums, album_of_row);
}

// The albums with a playable track (available, on an online source), ordered by id, their
// tracks not counted: each album's tracks are looked at only until one is playable.
Result<void> read_playable_albums(sqlite::Database& db, ModelRows& rows) {
    return collect_into(
        db,
        "SELECT id, album_artist_id, label, year, added_at FROM albums al WHERE EXISTS (\n"
        "                 SELECT 1 FROM tracks t JOIN sources s ON s.id = t.source_id\n"
        "                 WHERE t.album_id = al.id AND t.available = 1 AND s.online = 1)\n"
        "                 ORDER BY id",
        rows.albums, album_of_row);
}

Result<void> read_favourite_albums(sqlite::Database& db, ModelRows& rows) {
    // Counts playlist entries, not distinct tracks, and does not ask whether a track is playable:
    // an album whose tracks are all unavailable still gets a row.
    return collect_into(
        db,
        "SELECT t.album_id, count(*) FROM playlist_items pi\n"
        "                 JOIN playlists p ON p.id = pi.playlist_id AND p.kind = "
        "'favorites'\n"
        "                 JOIN tracks t ON t.id = pi.track_id WHERE t.album_id IS NOT NULL "
        "GROUP BY t.album_id",
        rows.favourites, [](sqlite::Row& row) {
            return ModelRows::Favourites{row.integer(0), row.integer(1)};
        });
}

// Reads the model's credits and the rows every model is completed from.
Result<void> read_model_sources(sqlite::Database& db, ModelRows& rows, ModelSources& sources) {
    // SQLite sorts NULL first, so within an album a track without a disc number comes before disc
    // 1. The order matters beyond the tracks themselves, as the order of an album's genres follows
    // from it.
    auto done = collect_into(db,
                             "SELECT album_id, id FROM tracks WHERE album_id IS NOT NULL\n"
                             "                 ORDER BY album_id, disc_no, track_no, id",
                             sources.album_tracks, [](sqlite::Row& row) {
                                 return AlbumTrack{row.integer(0), row.integer(1)};
                             });
    // Each later step runs only while the earlier ones succeeded, so `done` ends up holding the
    // first error.
    if (done) {
        done = collect_into(db, "SELECT album_id, data FROM album_credits", rows.credits,
                            [](sqlite::Row& row) {
                                return ModelRows::Credits{row.integer(0), row.text(1)};
                            });
    }
    if (done) done = read_track_genres(db, sources.genres);
    if (done) done = read_history(db, sources.history);
    return done;
}

// The playable tracks (available, on an online source) with their artist texts interned.
Result<void> read_stat_tracks(sqlite::Database& db, PlayStatRows& rows) {
    // Needed just while the tracks are read: the lookup map goes away on return, and the texts
    // stay in `rows.artists`, where each track's index points.
    TextInterner artists(rows.artists);
    return collect_into(
        db,
        "SELECT t.id, t.album_id, t.artist_display, t.duration_ms FROM tracks t JOIN sources s "
        "ON s.id = t.source_id\n"
        "                 WHERE t.available = 1 AND s.online = 1",
        rows.tracks, [&](sqlite::Row& row) {
            return PlayStatRows::Track{.id = row.integer(0),
                                       .album_id = row.optional_integer(1),
                                       .artist = artists.index_of(row.text_view(2)),
                                       .duration_ms = row.integer(3)};
        });
}

// Takes the entries as they are, without a filter on availability, so an id here may have no
// counterpart among the playable tracks.
Result<void> read_favourite_tracks(sqlite::Database& db, PlayStatRows& rows) {
    return collect_into(db,
                        "SELECT pi.track_id FROM playlist_items pi JOIN playlists p ON p.id = "
                        "pi.playlist_id AND p.kind = 'favorites'",
                        rows.favourite_track_ids, [](sqlite::Row& row) { return row.integer(0); });
}

}  // namespace

Result<ModelRows> read_model_rows(Library& library) {
    ModelRows rows;
    ModelSources sources;
    auto db = library.pool().read();
    auto done = read_all_albums(*db, rows);
    if (done) done = read_model_sources(*db, rows, sources);
    if (done) done = read_favourite_albums(*db, rows);
    // One scan of the table: the tracks_album index would lead to a lookup of each track's row.
    std::vector<std::int64_t> playable_album_ids;
    if (done) {
        done = walk_rows(*db,
                         "SELECT t.album_id FROM tracks t JOIN sources s ON s.id = t.source_id\n"
                         "                 WHERE t.available = 1 AND s.online = 1",
                         [&](sqlite::Row& row) {
                             // An album's id is added once per playable track, and these repeats
                             // are what `count_tracks` counts. Tracks without an album belong to
                             // no count.
                             if (const auto album_id = row.optional_integer(0))
                                 playable_album_ids.push_back(*album_id);
                         });
    }
    if (!done) return std::unexpected(done.error());
    joins::count_tracks(rows.albums, playable_album_ids);
    joins::complete_model_rows(rows, std::move(sources.album_tracks), sources.genres,
                               sources.history);
    return rows;
}

Result<PlayStatRows> read_play_stat_rows(Library& library) {
    PlayStatRows rows;
    auto db = library.pool().read();
    auto done = read_stat_tracks(*db, rows);
    if (done) done = read_track_genres(*db, rows.genres);
    if (done) {
        // The limit has to equal `stat_play_limit`; otherwise this read and the combined one would
        // give different plays for the same history.
        done = collect_into(
            *db,
            "SELECT track_id, played_at, completion FROM play_history ORDER BY id DESC LIMIT "
            "20000",
            rows.plays, [](sqlite::Row& row) {
                return PlayStatRows::Play{row.integer(0), row.integer(1), row.real(2)};
            });
    }
    if (done) done = read_favourite_tracks(*db, rows);
    if (!done) return std::unexpected(done.error());
    return rows;
}

Result<RecommendationRows> read_recommendation_rows(Library& library) {
    RecommendationRows rows;
    ModelSources sources;
    auto db = library.pool().read();
    // Follows the steps of `read_model_rows`, but the scan for playable tracks is replaced by the
    // statistics' tracks, which are read with the same filter.
    auto done = read_all_albums(*db, rows.model);
    if (done) done = read_model_sources(*db, rows.model, sources);
    if (done) done = read_favourite_albums(*db, rows.model);
    if (done) done = read_stat_tracks(*db, rows.stats);
    if (done) done = read_favourite_tracks(*db, rows.stats);
    if (!done) return std::unexpected(done.error());
    std::vector<std::int64_t> playable_album_ids;
    // An upper bound, since tracks without an album are skipped.
    playable_album_ids.reserve(rows.stats.tracks.size());
    for (const auto& track : rows.stats.tracks) {
        if (track.album_id) playable_album_ids.push_back(*track.album_id);
    }
    joins::count_tracks(rows.model.albums, playable_album_ids);
    // Must come before the moves below: the genres and the history are still needed here and are
    // handed to the statistics afterwards. The album tracks have no second use, so they are moved
    // at once.
    joins::complete_model_rows(rows.model, std::move(sources.album_tracks), sources.genres,
                               sources.history);
    rows.stats.genres = std::move(sources.genres);
    // The rows are newest first, so shrinking drops the oldest: of 25000 plays the latest 20000
    // stay, as the LIMIT in `read_play_stat_rows` would give. The model was completed from all of
    // them.
    if (sources.history.size() > stat_play_limit) sources.history.resize(stat_play_limit);
    rows.stats.plays = std::move(sources.history);
    return rows;
}

Result<ModelRows> read_likeness_rows(Library& library) {
    ModelRows rows;
    ModelSources sources;
    auto db = library.pool().read();
    // The albums are filtered in SQL here because this read makes no counting pass over the
    // playable tracks.
    auto done = read_playable_albums(*db, rows);
    if (done) done = read_model_sources(*db, rows, sources);
    if (!done) return std::unexpected(done.error());
    // Built once and used for both the genres and the recent plays.
    const joins::AlbumTracks tracks(std::move(sources.album_tracks));
    rows.genres = joins::album_genres(tracks, sources.genres);
    // The history arrives in order of insertion, while recent plays go by the time played, so it
    // is put in that order first.
    rows.recent_plays =
        joins::recent_plays(joins::by_play_time(std::move(sources.history)), tracks);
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
        // The inner scope returns the reader to the pool before the map is built, so other threads
        // need not wait for that work.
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
