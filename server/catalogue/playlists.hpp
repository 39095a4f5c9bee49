#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/playlist.hpp"
#include "server/catalogue/connection.hpp"

// The one way playlist items are written and playlist summaries are read.
namespace quillet::catalogue::query {

// The statement head of the playlist summaries: per playlist its id, name, kind, the number and
// total duration of the items whose track exists, and its update time. Callers append WHERE,
// GROUP BY p.id and ORDER BY; its 6 columns are read by playlist_row.
inline constexpr std::string_view PLAYLIST_SELECT =
    "SELECT p.id, p.name, p.kind, count(t.id), coalesce(sum(t.duration_ms), 0), p.updated_at "
    "FROM playlists p LEFT JOIN playlist_items pi ON pi.playlist_id = p.id "
    "LEFT JOIN tracks t ON t.id = pi.track_id";

model::Playlist playlist_row(sqlite::Row& row);

// The track ids of a playlist's items in playlist order, repeats included.
db::Result<std::vector<std::int64_t>> playlist_item_ids(sqlite::Database& db,
                                                        std::int64_t playlist_id);

// Replaces all items of a playlist by `track_ids` in order: ids without a track row are dropped,
// repeats are kept and the positions are renumbered 0, 1, 2, ... Runs in the caller's transaction,
// which should roll back when this fails.
db::Result<void> set_items(sqlite::Database& db, std::int64_t playlist_id,
                           std::span<const std::int64_t> track_ids);

// Sets a playlist's update time to now; changes no row when the playlist does not exist.
db::Result<void> stamp_playlist(sqlite::Database& db, std::int64_t playlist_id);

}  // namespace quillet::catalogue::query
