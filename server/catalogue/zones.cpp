#include "server/catalogue/zones.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <sqlite3.h>

#include "core/text/utf8.hpp"
#include "server/catalogue/clock.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

namespace {

Result<void> read_queue(sqlite::Statement& statement, StoredZone& zone) {
    statement.reset();
    if (auto bound = statement.bind_all(zone.id); !bound) return bound;
    return sqlite::for_each_row(statement, [&](sqlite::Row& row) {
        StoredQueueItem item;
        item.track_id = row.integer(0);
        item.original_position = row.optional_integer(1);
        zone.queue.push_back(item);
    });
}

Result<void> write_queue(sqlite::Database& db, const StoredZone& zone) {
    auto remove = db.cached("DELETE FROM queue_items WHERE zone_id = ?");
    if (!remove) return std::unexpected(remove.error());
    if (auto bound = (*remove)->bind_all(zone.id); !bound) return bound;
    if (auto ran = (*remove)->run(); !ran) return ran;
    auto insert = db.cached(
        "INSERT INTO queue_items (zone_id, position, track_id, original_position) "
        "VALUES (?, ?, ?, ?)");
    if (!insert) return std::unexpected(insert.error());
    auto& statement = **insert;
    for (std::size_t i = 0; i < zone.queue.size(); ++i) {
        const StoredQueueItem& item = zone.queue[i];
        statement.reset();
        auto bound = statement.bind_all(zone.id, static_cast<std::int64_t>(i), item.track_id,
                                        item.original_position);
        if (!bound) return bound;
        if (auto ran = statement.run(); !ran) return ran;
    }
    return {};
}

Result<void> rename_zone(sqlite::Database& db, const std::string& from, const std::string& to) {
    auto transaction = sqlite::Transaction::begin(db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const char* sql : {"UPDATE zones SET id = ?1 WHERE id = ?2",
                            "UPDATE queue_items SET zone_id = ?1 WHERE zone_id = ?2"}) {
        auto statement = db.cached(sql);
        if (!statement) return std::unexpected(statement.error());
        if (auto bound = (*statement)->bind_all(to, from); !bound) return bound;
        if (auto ran = (*statement)->run(); !ran) return ran;
    }
    return transaction->commit();
}

// A zone's id is its player's id, and player ids are made UTF-8 where they enter: a zone stored
// under an ill-formed id (a renderer's UDN from before that) would never meet its player again,
// which would get a second zone. Such a zone takes the repaired id, in the file too, so that its
// later saves land on its own row and queue. When a zone is already stored under the repaired id
// (the second zone made meanwhile), that one is the zone the player has used since: it loads, and
// the old row stays in the file untouched.
void repair_zone_ids(StoredZones& stored, db::Pool& pool) {
    std::set<std::string> taken;
    for (const StoredZone& zone : stored.zones)
        if (text::is_valid_utf8(zone.id)) taken.insert(zone.id);
    std::vector<StoredZone> kept;
    kept.reserve(stored.zones.size());
    for (StoredZone& zone : stored.zones) {
        if (text::is_valid_utf8(zone.id)) {
            kept.push_back(std::move(zone));
            continue;
        }
        std::string repaired = text::decode_utf8_lossy(zone.id);
        if (!taken.insert(repaired).second) continue;
        if (auto moved = rename_zone(*pool.write_unseen(), zone.id, repaired); !moved) {
            // Left as stored, and kept from being written over until a later start moves it.
            stored.unreadable.push_back({std::move(repaired), moved.error()});
            continue;
        }
        zone.id = std::move(repaired);
        kept.push_back(std::move(zone));
    }
    std::ranges::sort(kept, {}, &StoredZone::id);
    stored.zones = std::move(kept);
}

}  // namespace

Result<StoredZones> Library::load_zones() {
    StoredZones out;
    {
        auto db = pool_.read();
        auto zones = db->prepare(
            "SELECT id, name, player_id, current_index, position_ms, shuffle, repeat, volume "
            "FROM zones ORDER BY id");
        if (!zones) return std::unexpected(zones.error());
        // A row that cannot be read is set aside on its own; the others load as usual.
        for (;;) {
            auto stepped = zones->step();
            if (!stepped) return std::unexpected(stepped.error());
            if (!*stepped) break;
            sqlite::Row row = zones->row();
            StoredZone zone;
            const bool id_readable = row.type(0) == sqlite::ColumnType::text;
            zone.id = row.text(0);
            // Names written before outside text was made UTF-8 where it enters (a renderer's
            // Latin-1 name) are repaired here, so that a catalogue from then serves again.
            zone.name = text::decode_utf8_lossy(row.text(1));
            zone.player_id = text::decode_utf8_lossy(row.text(2));
            zone.current_index = row.optional_integer(3);
            zone.position_ms = row.integer(4);
            zone.shuffle = row.boolean(5);
            zone.repeat = row.text(6);
            zone.volume = row.optional_real(7);
            if (auto ok = row.status(); !ok) {
                out.unreadable.push_back(
                    {id_readable ? text::decode_utf8_lossy(zone.id) : std::string(), ok.error()});
                continue;
            }
            out.zones.push_back(std::move(zone));
        }

        // The queues are read under the ids as stored.
        auto items = db->prepare(
            "SELECT track_id, original_position FROM queue_items WHERE zone_id = ? "
            "ORDER BY position");
        if (!items) return std::unexpected(items.error());
        std::vector<StoredZone> readable;
        readable.reserve(out.zones.size());
        for (StoredZone& zone : out.zones) {
            auto read = read_queue(*items, zone);
            if (read) {
                readable.push_back(std::move(zone));
            } else if (read.error().code == SQLITE_MISMATCH) {
                out.unreadable.push_back({std::move(zone.id), read.error()});
            } else {
                return std::unexpected(read.error());
            }
        }
        out.zones = std::move(readable);
    }
    repair_zone_ids(out, pool_);
    return out;
}

Result<void> Library::save_zone(const StoredZone& zone, bool with_queue) {
    auto db = pool_.write_unseen();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto statement = db->cached(
        "INSERT INTO zones (id, name, player_id, current_index, position_ms, shuffle, repeat, "
        "volume)\n"
        "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
        "             ON CONFLICT(id) DO UPDATE SET name = excluded.name, player_id = "
        "excluded.player_id,\n"
        "                current_index = excluded.current_index, position_ms = "
        "excluded.position_ms,\n"
        "                shuffle = excluded.shuffle, repeat = excluded.repeat, volume = "
        "excluded.volume");
    if (!statement) return std::unexpected(statement.error());
    auto bound =
        (*statement)
            ->bind_all(zone.id, zone.name, zone.player_id, zone.current_index, zone.position_ms,
                       static_cast<std::int64_t>(zone.shuffle ? 1 : 0), zone.repeat, zone.volume);
    if (!bound) return bound;
    if (auto ran = (*statement)->run(); !ran) return ran;
    if (with_queue) {
        if (auto written = write_queue(*db, zone); !written) return written;
    }
    return transaction->commit();
}

Result<void> Library::save_zone_queue(const StoredZone& zone) {
    auto db = pool_.write_unseen();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto written = write_queue(*db, zone); !written) return written;
    return transaction->commit();
}

Result<void> Library::upsert_player(std::string_view id, std::string_view name,
                                    std::string_view kind) {
    auto db = pool_.write_unseen();
    auto statement = db->cached(
        "INSERT INTO players (id, name, kind, last_seen) VALUES (?1, ?2, ?3, ?4)\n"
        "             ON CONFLICT(id) DO UPDATE SET name = excluded.name, kind = excluded.kind, "
        "last_seen = excluded.last_seen");
    if (!statement) return std::unexpected(statement.error());
    const std::int64_t last_seen = db::seconds_since_epoch(std::chrono::system_clock::now());
    if (auto bound = (*statement)->bind_all(id, name, kind, last_seen); !bound) return bound;
    return (*statement)->run();
}

}  // namespace quillet::catalogue
