#pragma once

#include <string_view>

#include "model/album.hpp"
#include "server/catalogue/connection.hpp"

// The one way every Album record is read from the catalogue.
namespace quillet::catalogue::query {

// The statement head of every album query: albums joined to their tracks and sources. Callers
// append a WHERE text and " GROUP BY al.id"; the figures are aggregates over the tracks that the
// WHERE text lets through. Its 12 columns are read by album_row.
inline constexpr std::string_view ALBUM_SELECT =
    "SELECT al.id, al.title, aa.id, aa.name, al.year, al.label, al.artwork_hash, count(t.id), "
    "coalesce(sum(t.duration_ms), 0), coalesce(max(t.sample_rate), 0), coalesce(max(t.bits), 0), "
    "al.added_at "
    "FROM albums al JOIN tracks t ON t.album_id = al.id JOIN sources s ON s.id = t.source_id "
    "LEFT JOIN artists aa ON aa.id = al.album_artist_id";

model::Album album_row(sqlite::Row& row);

// Runs a statement built on ALBUM_SELECT with `values` bound in order.
db::Result<std::vector<model::Album>> query_albums(sqlite::Database& db, std::string_view sql,
                                                   std::span<const sqlite::Value> values);

// The albums of `ids` in the order given, read with ALBUM_SELECT; their figures cover the tracks
// that pass `conditions` (a condition text on t, s and al with `values` for its placeholders, or
// empty). An id without such a track is left out; a repeated id yields its album once, at its first
// place.
db::Result<std::vector<model::Album>> albums_in_order(sqlite::Database& db,
                                                      std::span<const std::int64_t> ids,
                                                      std::string_view conditions,
                                                      std::span<const sqlite::Value> values);

}  // namespace quillet::catalogue::query
