/*
 * Reads albums from the catalogue as a filtered page, as one album with its tracks, or as a list
 * picked by ids. Each path appends its conditions to the shared ALBUM_SELECT text and turns the
 * rows into models through album_row. Database errors are passed up unchanged, while an album that
 * does not exist is a successful empty result.
 */
#include "server/library/catalogue/album_query.hpp"

#include <unordered_map>

#include "server/library/catalogue/count_query.hpp"
#include "server/library/catalogue/library.hpp"
#include "server/library/catalogue/list_filters.hpp"
#include "server/library/catalogue/track_query.hpp"

namespace quillet::library {

namespace query {

// Reads columns by position, 0 to 11, so the column order of ALBUM_SELECT and the indexes here
// must change together.
model::Album album_row(sqlite::Row& row) {
    model::Album album;
    album.id = row.integer(0);
    album.title = row.text(1);
    auto artist_id = row.optional_integer(2);
    auto artist_name = row.optional_text(3);
    // The artist is set only when both id and name are present; with either one null the album
    // stays without an artist.
    if (artist_id && artist_name) {
        album.artist = model::ArtistRef{.id = *artist_id, .name = std::move(*artist_name)};
    }
    album.year = row.optional_integer(4);
    album.label = row.optional_text(5);
    album.artwork = row.optional_text(6);
    album.trackCount = row.integer(7);
    album.durationMs = row.integer(8);
    album.maxSampleRate = row.integer(9);
    album.maxBitsPerSample = row.integer(10);
    album.addedAt = row.integer(11);
    return album;
}

// The statement must yield the columns album_row expects, and `values` must follow the order of
// its placeholders.
db::Result<std::vector<model::Album>> query_albums(sqlite::Database& db, std::string_view sql,
                                                   std::span<const sqlite::Value> values) {
    return query_rows(db, sql, values, album_row);
}

}  // namespace query

Result<model::AlbumPage> Library::albums(const model::ListQuery& list) {
    auto db = pool_.read();
    auto where = query::filters(list);
    const auto window = query::page_window(list);

    // The join yields one row per track, so DISTINCT is needed: an album with 12 matching tracks
    // counts once. This has to run before the limit and offset are appended below, because its SQL
    // has placeholders for the filter values alone.
    auto total = query::count(*db,
                              "SELECT count(DISTINCT al.id) FROM albums al JOIN tracks t ON "
                              "t.album_id = al.id JOIN sources s ON s.id = t.source_id" +
                                  where.text,
                              where.values);
    if (!total) return std::unexpected(total.error());

    where.values.emplace_back(window.limit);
    where.values.emplace_back(window.offset);
    // The filter placeholders come first in the text, then LIMIT and OFFSET, the same order in
    // which the values were collected. GROUP BY folds the joined track rows back into one row per
    // album.
    const std::string sql = std::string(query::ALBUM_SELECT) + where.text +
                            " GROUP BY al.id ORDER BY " + query::album_order(list) +
                            " LIMIT ? OFFSET ?";
    auto items = query::query_albums(*db, sql, where.values);
    if (!items) return std::unexpected(items.error());
    return model::AlbumPage{.total = *total, .items = std::move(*items)};
}

Result<std::optional<model::AlbumDetail>> Library::album(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> values{id};
    auto albums = query::query_albums(
        *db, std::string(query::ALBUM_SELECT) + " WHERE al.id = ? GROUP BY al.id", values);
    if (!albums) return std::unexpected(albums.error());
    if (albums->empty()) return std::nullopt;

    // The same single id is bound again, this time as the album of the tracks. A track without a
    // disc number sorts as disc 1, and the file name settles equal track numbers. The list may be
    // empty even though the album was found.
    auto tracks =
        query::query_tracks(*db,
                            std::string(query::TRACK_SELECT) +
                                " WHERE t.album_id = ? AND s.online = 1"
                                " ORDER BY coalesce(t.disc_no, 1), t.track_no, t.file_name",
                            values);
    if (!tracks) return std::unexpected(tracks.error());
    return model::AlbumDetail{.album = std::move(albums->front()), .tracks = std::move(*tracks)};
}

Result<std::vector<model::Album>> Library::albums_by_ids(std::span<const std::int64_t> ids) {
    if (ids.empty()) return std::vector<model::Album>{};
    auto db = pool_.read();
    // The ids become part of the SQL text instead of being bound, so the statement takes no values
    // and its text depends on the list.
    const std::string sql = std::string(query::ALBUM_SELECT) + " WHERE al.id IN (" +
                            query::id_list({ids.begin(), ids.end()}) +
                            ") AND t.available = 1 AND s.online = 1 GROUP BY al.id";
    auto statement = db->prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto rows = sqlite::collect(*statement, query::album_row);
    if (!rows) return std::unexpected(rows.error());

    // The statement has no ORDER BY, so the caller's order is restored through this map. For ids
    // 7, 3, 9 with 9 not found, the result is album 7, then album 3; the missing id leaves no gap
    // and is no error.
    std::unordered_map<std::int64_t, model::Album> by_id;
    for (auto& album : *rows)
        by_id.emplace(album.id, std::move(album));
    std::vector<model::Album> ordered;
    for (std::int64_t id : ids) {
        // Taken out of the map: an id the caller repeats yields its album only once.
        if (auto found = by_id.extract(id)) ordered.push_back(std::move(found.mapped()));
    }
    return ordered;
}

}  // namespace quillet::library
