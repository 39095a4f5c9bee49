/*
 * Reads and writes playlists for the library: the query helpers work on a connection they are
 * given, and the Library methods take one from the pool and combine them. Item lists are not
 * patched in place; both an edit and an insertion hand the complete new list to set_items, which
 * rewrites the rows. Methods that need several writes run them in one transaction and commit last,
 * so an error returns before the commit. An unknown playlist is an ordinary result, false or
 * nullopt, and not an error.
 */
#include "server/catalogue/playlists.hpp"

#include <algorithm>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace query {

// Reads the columns by number, so the order here must stay that of PLAYLIST_SELECT. Any stored
// kind other than 'favorites' is taken as manual.
model::Playlist playlist_row(sqlite::Row& row) {
    model::Playlist playlist;
    playlist.id = row.integer(0);
    playlist.name = row.text(1);
    playlist.kind =
        row.text(2) == "favorites" ? model::PlaylistKind::favorites : model::PlaylistKind::manual;
    playlist.trackCount = row.integer(3);
    playlist.durationMs = row.integer(4);
    playlist.updatedAt = row.integer(5);
    return playlist;
}

db::Result<std::vector<std::int64_t>> playlist_item_ids(sqlite::Database& db,
                                                        std::int64_t playlist_id) {
    const std::vector<sqlite::Value> values{playlist_id};
    return query_rows(db,
                      "SELECT track_id FROM playlist_items WHERE playlist_id = ? ORDER BY position",
                      values, [](sqlite::Row& row) { return row.integer(0); });
}

// Clears the old rows first, then inserts one id at a time. For the ids B, 999, A with no track
// 999, B gets position 0, 999 adds no row and leaves the position at 1, and A gets 1.
db::Result<void> set_items(sqlite::Database& db, std::int64_t playlist_id,
                           std::span<const std::int64_t> track_ids) {
    auto cleared = db.cached("DELETE FROM playlist_items WHERE playlist_id = ?");
    if (!cleared) return std::unexpected(cleared.error());
    if (auto bound = (*cleared)->bind_all(playlist_id); !bound) return bound;
    if (auto ran = (*cleared)->run(); !ran) return ran;

    // The SELECT inserts nothing for an id without a track row, and the position only advances
    // when a row went in, so the positions stay dense.
    auto insert = db.cached(
        "INSERT INTO playlist_items (playlist_id, position, track_id) "
        "SELECT ?1, ?2, id FROM tracks WHERE id = ?3");
    if (!insert) return std::unexpected(insert.error());
    std::int64_t position = 0;
    for (std::int64_t track_id : track_ids) {
        (*insert)->reset();
        if (auto bound = (*insert)->bind_all(playlist_id, position, track_id); !bound) return bound;
        if (auto ran = (*insert)->run(); !ran) return ran;
        // changes() tells of the latest write on the connection, so it has to be read before
        // another statement runs.
        if (db.changes() > 0) ++position;
    }
    return {};
}

// update_playlist calls changes() right after this to learn whether the playlist exists, so the
// UPDATE must remain the last write made here.
db::Result<void> stamp_playlist(sqlite::Database& db, std::int64_t playlist_id) {
    auto statement = db.cached("UPDATE playlists SET updated_at = ? WHERE id = ?");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(db::now(), playlist_id); !bound) return bound;
    return (*statement)->run();
}

}  // namespace query

// The comparison p.kind = 'manual' is 0 for the favourites and 1 for manual playlists, which puts
// the favourites first. NOCASE folds only ASCII letters. The left joins keep a playlist without
// items in the list, with a count and duration of 0.
Result<std::vector<model::Playlist>> Library::playlists() {
    auto db = pool_.read();
    return query::query_rows(*db,
                             std::string(query::PLAYLIST_SELECT) +
                                 " GROUP BY p.id ORDER BY p.kind = 'manual', p.name COLLATE NOCASE",
                             {}, query::playlist_row);
}

// Reads the summary, then the item ids, then the tracks in the order of those ids. GROUP BY
// matters even for a single playlist: without it the aggregates would yield one row for an unknown
// id, and the empty check below could not tell that the playlist is missing.
Result<std::optional<model::PlaylistDetail>> Library::playlist(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> values{id};
    auto summaries = query::query_rows(
        *db, std::string(query::PLAYLIST_SELECT) + " WHERE p.id = ? GROUP BY p.id", values,
        query::playlist_row);
    if (!summaries) return std::unexpected(summaries.error());
    if (summaries->empty()) return std::nullopt;

    auto ids = query::playlist_item_ids(*db, id);
    if (!ids) return std::unexpected(ids.error());
    auto tracks = query::tracks_in_order(*db, *ids);
    if (!tracks) return std::unexpected(tracks.error());
    return model::PlaylistDetail{.playlist = std::move(summaries->front()),
                                 .tracks = std::move(*tracks)};
}

Result<std::int64_t> Library::create_playlist(std::string_view name,
                                              std::span<const std::int64_t> track_ids) {
    auto db = pool_.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto insert = db->cached(
        "INSERT INTO playlists (name, kind, created_at, updated_at) VALUES (?, 'manual', ?, ?)");
    if (!insert) return std::unexpected(insert.error());
    const std::int64_t now = db::now();
    if (auto bound = (*insert)->bind_all(name, now, now); !bound) {
        return std::unexpected(bound.error());
    }
    if (auto ran = (*insert)->run(); !ran) return std::unexpected(ran.error());
    // Must be read before set_items, whose own inserts may change the connection's last row id.
    const std::int64_t id = db->last_insert_rowid();
    if (auto filled = query::set_items(*db, id, track_ids); !filled) {
        return std::unexpected(filled.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return id;
}

// Stamping comes first because it doubles as the test for existence: when it changes no row, the
// method returns false before touching name or items. An absent name or track list leaves that
// part alone, whereas an empty track list removes all items.
Result<bool> Library::update_playlist(std::int64_t id, const std::optional<std::string>& name,
                                      const std::optional<std::vector<std::int64_t>>& track_ids) {
    auto db = pool_.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto stamped = query::stamp_playlist(*db, id); !stamped)
        return std::unexpected(stamped.error());
    if (db->changes() == 0) return false;

    if (name) {
        // Only a manual playlist takes a new name; the favourites keep theirs without an error.
        auto rename = db->cached("UPDATE playlists SET name = ? WHERE id = ? AND kind = 'manual'");
        if (!rename) return std::unexpected(rename.error());
        if (auto bound = (*rename)->bind_all(*name, id); !bound) {
            return std::unexpected(bound.error());
        }
        if (auto ran = (*rename)->run(); !ran) return std::unexpected(ran.error());
    }
    if (track_ids) {
        if (auto filled = query::set_items(*db, id, *track_ids); !filled) {
            return std::unexpected(filled.error());
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return true;
}

// The kind condition keeps the favourites from being deleted: for them, as for an unknown id, no
// row changes and the result is false. A single statement needs no explicit transaction.
Result<bool> Library::delete_playlist(std::int64_t id) {
    auto db = pool_.write();
    auto statement = db->cached("DELETE FROM playlists WHERE id = ? AND kind = 'manual'");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(id); !bound) return std::unexpected(bound.error());
    if (auto ran = (*statement)->run(); !ran) return std::unexpected(ran.error());
    return db->changes() > 0;
}

// Reads the current items on the write connection inside the transaction, so that no other writer
// can change them before they are stored again. An unknown playlist also reads as an empty list,
// so its existence is checked separately.
Result<bool> Library::add_to_playlist(std::int64_t id, std::span<const std::int64_t> track_ids,
                                      std::optional<std::int64_t> position) {
    auto db = pool_.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto items = query::playlist_item_ids(*db, id);
    if (!items) return std::unexpected(items.error());
    const std::vector<sqlite::Value> values{id};
    auto exists = query::count(*db, "SELECT count(*) FROM playlists WHERE id = ?", values);
    if (!exists) return std::unexpected(exists.error());
    if (*exists == 0) return false;

    const auto size = static_cast<std::int64_t>(items->size());
    // The position counts existing items and is clamped to 0..size; without one the tracks go to
    // the end. With items A, B and position 1, adding C, D gives A, C, D, B. Ids without a track
    // are still in this list and are dropped by set_items.
    const std::int64_t index = position ? std::clamp<std::int64_t>(*position, 0, size) : size;
    items->insert(items->begin() + index, track_ids.begin(), track_ids.end());
    if (auto filled = query::set_items(*db, id, *items); !filled) {
        return std::unexpected(filled.error());
    }
    if (auto stamped = query::stamp_playlist(*db, id); !stamped)
        return std::unexpected(stamped.error());
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return true;
}

}  // namespace quillet::catalogue
