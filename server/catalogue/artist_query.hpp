#pragma once

#include <string_view>

#include "model/album.hpp"
#include "server/catalogue/connection.hpp"

// The one way every Artist record is read from the catalogue.
namespace quillet::catalogue::query {

// The statement head of every artist query: artists alone, with their counts and picture as
// correlated subqueries, so callers append WHERE and ORDER BY without grouping. Its 6 columns are
// read by artist_row; the fourth (position 4) is the album count.
inline constexpr std::string_view ARTIST_SELECT =
    "SELECT a.id, a.name, a.sort_name, "
    "(SELECT count(*) FROM albums al WHERE al.album_artist_id = a.id), "
    "(SELECT count(*) FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = 'artist'), "
    "(SELECT al.artwork_hash FROM albums al WHERE al.album_artist_id = a.id "
    "AND al.artwork_hash IS NOT NULL ORDER BY al.year LIMIT 1) "
    "FROM artists a";

model::Artist artist_row(sqlite::Row& row);

// Runs a statement built on ARTIST_SELECT with `values` bound in order.
db::Result<std::vector<model::Artist>> query_artists(sqlite::Database& db, std::string_view sql,
                                                     std::span<const sqlite::Value> values);

// The artists of `ids` in the order given, with the values ARTIST_SELECT gives them; ids without an
// artist are left out. Reads the albums once for all of them instead of twice per artist.
db::Result<std::vector<model::Artist>> artists_in_order(sqlite::Database& db,
                                                        std::span<const std::int64_t> ids);

}  // namespace quillet::catalogue::query
