#include "server/catalogue/album_query.hpp"

#include <memory>
#include <unordered_map>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace query {

model::Album album_row(sqlite::Row& row) {
    model::Album album;
    album.id = row.integer(0);
    album.title = row.text(1);
    auto artist_id = row.optional_integer(2);
    auto artist_name = row.optional_text(3);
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

db::Result<std::vector<model::Album>> query_albums(sqlite::Database& db, std::string_view sql,
                                                   std::span<const sqlite::Value> values) {
    return query_rows(db, sql, values, album_row);
}

db::Result<std::vector<model::Album>> albums_in_order(sqlite::Database& db,
                                                      std::span<const std::int64_t> ids,
                                                      std::string_view conditions,
                                                      std::span<const sqlite::Value> values) {
    if (ids.empty()) return std::vector<model::Album>{};
    std::string sql =
        std::string(ALBUM_SELECT) + " WHERE al.id IN (" + id_list({ids.begin(), ids.end()}) + ")";
    if (!conditions.empty()) sql += " AND " + std::string(conditions);
    sql += " GROUP BY al.id";
    // The id list changes from call to call: prepared once, not kept.
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_values(values); !bound) return std::unexpected(bound.error());
    auto rows = sqlite::collect(*statement, album_row);
    if (!rows) return std::unexpected(rows.error());

    std::unordered_map<std::int64_t, model::Album> by_id;
    for (auto& album : *rows)
        by_id.emplace(album.id, std::move(album));
    std::vector<model::Album> ordered;
    ordered.reserve(by_id.size());
    for (std::int64_t id : ids) {
        // Taken out of the map: an id the caller repeats yields its album only once.
        if (auto found = by_id.extract(id)) ordered.push_back(std::move(found.mapped()));
    }
    return ordered;
}

}  // namespace query

namespace {

// Albums with equal sort keys follow in the order in which grouping by album id hands them to the
// sort: ascending ids, or the direction of the sort key when it is the only one (the grouping
// then takes that direction, which lets the database skip the sort).
std::string ties(const model::ListQuery& list) {
    const bool one_key = query::album_order(list).find(',') == std::string::npos;
    return one_key ? "al.id " + std::string(query::direction(list)) : "al.id";
}

}  // namespace

Result<model::AlbumPage> Library::albums(const model::ListQuery& list) {
    // Every page of a list shares the whole list, kept while the catalogue stays as it was.
    const auto settled = pool_.settled_generation();
    auto db = pool_.read();
    // One snapshot for the listing and the figures of its page.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    const auto where = query::filters(list);
    const std::string_view conditions = where.conditions();

    // Every album with a track that passes the filters, in list order: the total is its length
    // and the page a slice of it, so each album is tested once.
    std::string listing =
        "SELECT al.id FROM albums al LEFT JOIN artists aa ON aa.id = al.album_artist_id WHERE "
        "EXISTS (SELECT 1 FROM tracks t JOIN sources s ON s.id = t.source_id WHERE t.album_id = "
        "al.id";
    if (!conditions.empty()) listing += " AND " + std::string(conditions);
    listing += ") ORDER BY " + query::album_order(list) + ", " + ties(list);
    const std::string key = statement_key(listing, where.values);
    const auto list_anew = [&]() -> Result<std::shared_ptr<const std::vector<std::int64_t>>> {
        auto listed = query::query_ids(*db, listing, where.values);
        if (!listed) return std::unexpected(listed.error());
        return std::make_shared<const std::vector<std::int64_t>>(std::move(*listed));
    };
    const auto page_items = [&](const std::vector<std::int64_t>& listed) {
        return query::albums_in_order(*db, query::page_of(listed, query::page_window(list)),
                                      conditions, where.values);
    };

    auto listed = settled ? album_listings_.find(key, *settled) : nullptr;
    const bool was_kept = listed != nullptr;
    if (!listed) {
        auto made = list_anew();
        if (!made) return std::unexpected(made.error());
        listed = std::move(*made);
    }
    auto items = page_items(*listed);
    if (!items) return std::unexpected(items.error());
    // The reads above fixed the snapshot: with no write between the two settled generations, it
    // shows the catalogue as it was at the first, as the kept list does.
    const bool unchanged = settled && pool_.settled_generation() == settled;
    if (unchanged && !was_kept) album_listings_.keep(key, *settled, listed);
    if (!unchanged && was_kept) {
        auto made = list_anew();
        if (!made) return std::unexpected(made.error());
        listed = std::move(*made);
        items = page_items(*listed);
        if (!items) return std::unexpected(items.error());
    }
    return model::AlbumPage{.total = static_cast<std::int64_t>(listed->size()),
                            .items = std::move(*items)};
}

Result<std::optional<model::AlbumDetail>> Library::album(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> values{id};
    auto albums = query::query_albums(
        *db, std::string(query::ALBUM_SELECT) + " WHERE al.id = ? GROUP BY al.id", values);
    if (!albums) return std::unexpected(albums.error());
    if (albums->empty()) return std::nullopt;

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
    return query::albums_in_order(*db, ids, "t.available = 1 AND s.online = 1", {});
}

}  // namespace quillet::catalogue
