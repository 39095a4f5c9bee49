#include <algorithm>

#include "server/catalogue/library.hpp"
#include "server/catalogue/playlists.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace {

// What follows TRACK_SELECT for each smart list. A track of an offline source whose row is still
// available is listed (its record says it is not available).
std::string_view smart_tail(model::SmartPlaylist kind) {
    switch (kind) {
        case model::SmartPlaylist::mostPlayed:
            // Only plays heard at least halfway count.
            return " JOIN (SELECT track_id, count(*) AS plays FROM play_history"
                   " WHERE completion >= 0.5 GROUP BY track_id) h ON h.track_id = t.id"
                   " WHERE t.available = 1 ORDER BY h.plays DESC, t.title LIMIT 100";
        case model::SmartPlaylist::recentlyPlayed:
            return " JOIN (SELECT track_id, max(played_at) AS last FROM play_history"
                   " GROUP BY track_id) h ON h.track_id = t.id"
                   " WHERE t.available = 1 ORDER BY h.last DESC LIMIT 100";
        case model::SmartPlaylist::recentlyAdded:
            break;
    }
    return " WHERE t.available = 1 ORDER BY t.added_at DESC, t.id DESC LIMIT 200";
}

}  // namespace

Result<std::int64_t> Library::favorites_id() {
    auto db = pool_.read();
    auto statement =
        db->cached("SELECT id FROM playlists WHERE kind = 'favorites' ORDER BY id LIMIT 1");
    if (!statement) return std::unexpected(statement.error());
    return sqlite::single_row(**statement, [](sqlite::Row& row) { return row.integer(0); });
}

Result<void> Library::set_favorite(std::int64_t track_id, bool on) {
    // Looked up on a reader that is released before the writer is taken.
    auto favorites = favorites_id();
    if (!favorites) return std::unexpected(favorites.error());

    auto db = pool_.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto items = query::playlist_item_ids(*db, *favorites);
    if (!items) return std::unexpected(items.error());
    // Marking a favourite again moves it to the end: the favourites keep the order of marking.
    std::erase(*items, track_id);
    if (on) items->push_back(track_id);
    if (auto filled = query::set_items(*db, *favorites, *items); !filled) return filled;
    if (auto stamped = query::stamp_playlist(*db, *favorites); !stamped) return stamped;
    return transaction->commit();
}

Result<std::vector<model::Track>> Library::smart_playlist(model::SmartPlaylist kind) {
    auto db = pool_.read();
    return query::query_tracks(
        *db, std::string(query::TRACK_SELECT) + std::string(smart_tail(kind)), {});
}

}  // namespace quillet::catalogue
