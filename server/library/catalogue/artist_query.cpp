/*
 * Reads artists from the catalogue, either as a page of listed artists or as one artist with
 * details. The detail view combines three reads on one connection: the artist's own row, the
 * albums the artist heads, and the tracks credited to the artist on other albums. It relies on the
 * album and track queries for the last two, and the first read that fails ends the call.
 */
#include "server/library/catalogue/artist_query.hpp"

#include "server/library/catalogue/album_query.hpp"
#include "server/library/catalogue/count_query.hpp"
#include "server/library/catalogue/library.hpp"
#include "server/library/catalogue/list_filters.hpp"
#include "server/library/catalogue/track_query.hpp"

namespace quillet::library {

namespace {

// Artists credited as track artist or heading an album; composers alone are not listed.
constexpr std::string_view kListedArtists =
    " WHERE (EXISTS (SELECT 1 FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = "
    "'artist') OR EXISTS (SELECT 1 FROM albums al WHERE al.album_artist_id = a.id))";

}  // namespace

namespace query {

// Reads columns by position, 0 to 5, so it must stay in step with the column order of
// ARTIST_SELECT.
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

}  // namespace query

Result<model::ArtistPage> Library::artists(const model::ListQuery& list) {
    auto db = pool_.read();
    const auto window = query::page_window(list);
    // The EXISTS tests add no rows, so an artist with many credits is counted once without
    // DISTINCT. The page below uses the same condition, which keeps the total in line with its
    // items. Of the list query, this method uses just the paging and the order.
    auto total =
        query::count(*db, "SELECT count(*) FROM artists a" + std::string(kListedArtists), {});
    if (!total) return std::unexpected(total.error());

    const std::vector<sqlite::Value> values{window.limit, window.offset};
    auto items =
        query::query_artists(*db,
                             std::string(query::ARTIST_SELECT) + std::string(kListedArtists) +
                                 " ORDER BY " + query::artist_order(list) + " LIMIT ? OFFSET ?",
                             values);
    if (!items) return std::unexpected(items.error());
    return model::ArtistPage{.total = *total, .items = std::move(*items)};
}

Result<std::optional<model::ArtistDetail>> Library::artist(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> one{id};
    // The listing condition is not applied here, so an artist credited only as composer can still
    // be opened by id.
    auto artists =
        query::query_artists(*db, std::string(query::ARTIST_SELECT) + " WHERE a.id = ?", one);
    if (!artists) return std::unexpected(artists.error());
    if (artists->empty()) return std::nullopt;

    // SQLite sorts nulls first, so albums without a year lead the list.
    auto albums = query::query_albums(*db,
                                      std::string(query::ALBUM_SELECT) +
                                          " WHERE al.album_artist_id = ? GROUP BY al.id"
                                          " ORDER BY al.year, al.title COLLATE NOCASE",
                                      one);
    if (!albums) return std::unexpected(albums.error());

    // The id fills two separate placeholders: the credit to look for and the album artist to leave
    // out.
    const std::vector<sqlite::Value> twice{id, id};
    // Any role counts as a credit here. For artist 5, a track on an album headed by artist 9 is
    // listed, and one on an album headed by 5 is not, as that album is already among the albums
    // above. The IS NULL test is needed because comparing null with <> gives null, which would
    // drop tracks whose album has no artist.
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

}  // namespace quillet::library
