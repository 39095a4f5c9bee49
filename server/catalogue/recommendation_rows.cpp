#include "server/catalogue/recommendation_rows.hpp"

#include <string_view>
#include <utility>

namespace quillet::catalogue {

namespace {

template <class Item, class Map>
Result<void> collect_into(sqlite::Database& db, std::string_view sql, std::vector<Item>& out,
                          Map&& map) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    (*statement)->reset();
    auto walked =
        sqlite::for_each_row(**statement, [&](sqlite::Row& row) { out.push_back(map(row)); });
    (*statement)->reset();
    return walked;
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

}  // namespace

Result<ModelRows> read_model_rows(Library& library) {
    ModelRows rows;
    auto db = library.pool().read();
    auto done = collect_into(
        *db,
        "SELECT al.id, al.album_artist_id, al.label, al.year, al.added_at, count(t.id)\n"
        "                 FROM albums al JOIN tracks t ON t.album_id = al.id JOIN sources s ON "
        "s.id = t.source_id\n"
        "                 WHERE t.available = 1 AND s.online = 1 GROUP BY al.id",
        rows.albums, [](sqlite::Row& row) {
            return ModelRows::Album{.id = row.integer(0),
                                    .artist = row.optional_integer(1),
                                    .label = row.optional_text(2),
                                    .year = row.optional_integer(3),
                                    .added_at = row.integer(4),
                                    .track_count = row.integer(5)};
        });
    if (done) {
        done = collect_into(*db,
                            "SELECT DISTINCT t.album_id, tg.genre_id FROM tracks t\n"
                            "                 JOIN track_genres tg ON tg.track_id = t.id WHERE "
                            "t.album_id IS NOT NULL",
                            rows.genres, [](sqlite::Row& row) {
                                return ModelRows::AlbumGenre{row.integer(0), row.integer(1)};
                            });
    }
    if (done) {
        done = collect_into(*db, "SELECT album_id, data FROM album_credits", rows.credits,
                            [](sqlite::Row& row) {
                                return ModelRows::Credits{row.integer(0), row.text(1)};
                            });
    }
    if (done) {
        done = collect_into(
            *db,
            "SELECT t.album_id, count(DISTINCT h.track_id), max(h.played_at)\n"
            "                 FROM play_history h JOIN tracks t ON t.id = h.track_id\n"
            "                 WHERE h.completion >= 0.5 AND t.album_id IS NOT NULL GROUP BY "
            "t.album_id",
            rows.play_counts, [](sqlite::Row& row) {
                return ModelRows::PlayCount{row.integer(0), row.integer(1), row.integer(2)};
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
    if (done) {
        done = collect_into(
            *db,
            "SELECT t.album_id, h.played_at, h.completion FROM play_history h JOIN tracks t ON "
            "t.id = h.track_id\n"
            "                 WHERE t.album_id IS NOT NULL ORDER BY h.played_at DESC, h.id DESC "
            "LIMIT 20000",
            rows.recent_plays, [](sqlite::Row& row) {
                return ModelRows::RecentPlay{row.integer(0), row.integer(1), row.real(2)};
            });
    }
    if (!done) return std::unexpected(done.error());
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
