#include "server/catalogue/artist_query.hpp"

#include <unordered_map>

#include "server/catalogue/album_query.hpp"
#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace {

// Every listed artist: credited as track artist or heading an album (composers alone are not
// listed). The albums have no index on their artist, so they are read once per statement: as a set
// of album artists, or grouped into album counts when the list is sorted by those. The columns
// begin as ARTIST_SELECT does, the album count fourth, so that the sort keys (which name the album
// count by its position 4) apply unchanged.
constexpr std::string_view kListedArtists =
    "SELECT a.id, a.name, a.sort_name FROM artists a WHERE (EXISTS (SELECT 1 FROM track_artists "
    "ta WHERE ta.artist_id = a.id AND ta.role = 'artist') OR a.id IN (SELECT al.album_artist_id "
    "FROM albums al))";
constexpr std::string_view kListedArtistsWithAlbumCounts =
    "SELECT a.id, a.name, a.sort_name, coalesce(h.albums, 0) FROM artists a LEFT JOIN (SELECT "
    "al.album_artist_id AS artist_id, count(*) AS albums FROM albums al GROUP BY "
    "al.album_artist_id) h ON h.artist_id = a.id WHERE (EXISTS (SELECT 1 FROM track_artists ta "
    "WHERE ta.artist_id = a.id AND ta.role = 'artist') OR h.artist_id IS NOT NULL)";

}  // namespace

namespace query {

model::Artist artist_row(sqlite::Row& row) {
    return model::Artist{.id = row.integer(0),
                         .name = row.text(1),
                         .sortName = row.optional_text(2),
                         .albumCount = row.integer(3),
                         .trackCount = row.integer(4),
                         .artwork = row.optional_text(5)};
}

db::Result<std::vector<model::Artist>> query_artists(sqlite::Database& db, std::string_view sql,
                                                     std::span<const sqlite::Value> values) {
    return query_rows(db, sql, values, artist_row);
}

db::Result<std::vector<model::Artist>> artists_in_order(sqlite::Database& db,
                                                        std::span<const std::int64_t> ids) {
    if (ids.empty()) return std::vector<model::Artist>{};
    const std::string in_list = id_list({ids.begin(), ids.end()});
    // The id lists change from call to call: prepared once, not kept.
    auto named = db.prepare(
        "SELECT a.id, a.name, a.sort_name, (SELECT count(*) FROM track_artists ta WHERE "
        "ta.artist_id = a.id AND ta.role = 'artist') FROM artists a WHERE a.id IN (" +
        in_list + ")");
    if (!named) return std::unexpected(named.error());
    std::unordered_map<std::int64_t, model::Artist> by_id;
    auto walked = sqlite::for_each_row(*named, [&](sqlite::Row& row) {
        model::Artist artist{.id = row.integer(0),
                             .name = row.text(1),
                             .sortName = row.optional_text(2),
                             .trackCount = row.integer(3),
                             .artwork = std::nullopt};
        by_id.emplace(artist.id, std::move(artist));
    });
    if (!walked) return std::unexpected(walked.error());

    // Each artist's albums, earliest first and in id order within a year (the order a scan of the
    // albums meets them): the count is their number and the picture the first one found.
    auto headed = db.prepare(
        "SELECT al.album_artist_id, al.artwork_hash FROM albums al WHERE al.album_artist_id IN (" +
        in_list + ") ORDER BY al.album_artist_id, al.year, al.id");
    if (!headed) return std::unexpected(headed.error());
    walked = sqlite::for_each_row(*headed, [&](sqlite::Row& row) {
        auto found = by_id.find(row.integer(0));
        if (found == by_id.end()) return;
        model::Artist& artist = found->second;
        ++artist.albumCount;
        if (!artist.artwork && row.type(1) != sqlite::ColumnType::null) {
            artist.artwork = row.optional_text(1);
        }
    });
    if (!walked) return std::unexpected(walked.error());

    std::vector<model::Artist> ordered;
    ordered.reserve(by_id.size());
    for (std::int64_t id : ids) {
        if (auto found = by_id.find(id); found != by_id.end()) ordered.push_back(found->second);
    }
    return ordered;
}

}  // namespace query

Result<model::ArtistPage> Library::artists(const model::ListQuery& list) {
    auto db = pool_.read();
    // One snapshot for the listing and the values of its page.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    // The whole list in its order: the total is its length and the page a slice of it. Artists
    // with equal sort keys follow in id order, the order of a scan of the artists.
    const std::string order = query::artist_order(list);
    const bool by_album_count = order.starts_with("4 ");  // the album count's position
    auto listed = query::query_ids(
        *db,
        std::string(by_album_count ? kListedArtistsWithAlbumCounts : kListedArtists) +
            " ORDER BY " + order + ", a.id",
        {});
    if (!listed) return std::unexpected(listed.error());

    const auto page = query::page_of(*listed, query::page_window(list));
    auto items = query::artists_in_order(*db, page);
    if (!items) return std::unexpected(items.error());
    return model::ArtistPage{.total = static_cast<std::int64_t>(listed->size()),
                             .items = std::move(*items)};
}

Result<std::optional<model::ArtistDetail>> Library::artist(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> one{id};
    auto artists =
        query::query_artists(*db, std::string(query::ARTIST_SELECT) + " WHERE a.id = ?", one);
    if (!artists) return std::unexpected(artists.error());
    if (artists->empty()) return std::nullopt;

    auto albums = query::query_albums(*db,
                                      std::string(query::ALBUM_SELECT) +
                                          " WHERE al.album_artist_id = ? GROUP BY al.id"
                                          " ORDER BY al.year, al.title COLLATE NOCASE",
                                      one);
    if (!albums) return std::unexpected(albums.error());

    const std::vector<sqlite::Value> twice{id, id};
    auto appearances = query::query_tracks(
        *db,
        std::string(query::TRACK_SELECT) +
            " WHERE s.online = 1"
            " AND EXISTS (SELECT 1 FROM track_artists ta WHERE ta.track_id = t.id"
            " AND ta.artist_id = ?)"
            " AND (al.album_artist_id IS NULL OR al.album_artist_id <> ?)"
            " ORDER BY coalesce(t.year, al.year), al.title COLLATE NOCASE, t.disc_no, t.track_no",
        twice);
    if (!appearances) return std::unexpected(appearances.error());
    return model::ArtistDetail{.artist = std::move(artists->front()),
                               .albums = std::move(*albums),
                               .appearsOn = std::move(*appearances)};
}

}  // namespace quillet::catalogue
