#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/track.hpp"
#include "server/catalogue/connection.hpp"

// The one way every Track record is read from the catalogue.
namespace quillet::catalogue::query {

// The statement head of every track query; callers append WHERE, ORDER BY and LIMIT. Its 30
// columns are read by track_row.
inline constexpr std::string_view TRACK_SELECT =
    "SELECT t.id, t.title, t.artist_display, t.album_id, al.title, aa.name, t.track_no, "
    "t.disc_no, coalesce(t.year, al.year), t.composer, t.duration_ms, t.sample_rate, t.bits, "
    "t.channels, t.total_samples, t.flac_md5, t.rg_track_gain, t.rg_track_peak, t.rg_album_gain, "
    "t.rg_album_peak, coalesce(t.artwork_hash, al.artwork_hash), t.folder, t.file_name, t.size, "
    "t.available AND s.online, t.tags_incomplete, t.metadata_damaged, t.added_at, "
    "EXISTS (SELECT 1 FROM playlist_items pi JOIN playlists p ON p.id = pi.playlist_id "
    "WHERE p.kind = 'favorites' AND pi.track_id = t.id), t.format "
    "FROM tracks t JOIN sources s ON s.id = t.source_id "
    "LEFT JOIN albums al ON al.id = t.album_id "
    "LEFT JOIN artists aa ON aa.id = al.album_artist_id";

// The track id over the joins of TRACK_SELECT. A statement on this head with the WHERE, ORDER BY
// and LIMIT text it would append to TRACK_SELECT keeps that statement's joins, and so its plan and
// the order of rows with equal sort keys, but reads no other column of the rows it sorts.
inline constexpr std::string_view TRACK_ID_SELECT =
    "SELECT t.id FROM tracks t JOIN sources s ON s.id = t.source_id "
    "LEFT JOIN albums al ON al.id = t.album_id "
    "LEFT JOIN artists aa ON aa.id = al.album_artist_id";

// One row of a TRACK_SELECT statement, with empty artists and genres. A column of the wrong type
// is reported by the row's status.
model::Track track_row(sqlite::Row& row);

// Whether a statement text is kept prepared on its connection for the next call.
enum class Reuse { cached, once };

// Runs a statement built on TRACK_SELECT with `values` bound in order, and attaches each track's
// artists and genres with two more statements. Tracks come back in row order.
db::Result<std::vector<model::Track>> query_tracks(sqlite::Database& db, std::string_view sql,
                                                   std::span<const sqlite::Value> values,
                                                   Reuse reuse = Reuse::cached);

// Runs a statement built on TRACK_ID_SELECT with `values` bound in order, then reads the tracks of
// the ids it returned, in its order, with their artists and genres.
db::Result<std::vector<model::Track>> query_track_page(sqlite::Database& db, std::string_view sql,
                                                       std::span<const sqlite::Value> values);

// The track of that id, if there is one.
db::Result<std::optional<model::Track>> track_by_id(sqlite::Database& db, std::int64_t id);

// The tracks of `ids` in the order given (a repeated id repeats its track); ids without a track
// are left out. Reads in statements of at most 500 distinct ids.
db::Result<std::vector<model::Track>> tracks_in_order(sqlite::Database& db,
                                                      std::span<const std::int64_t> ids);

}  // namespace quillet::catalogue::query
