/*
 * Moves index building and search indexing out of the way of a first scan and catches up on them
 * afterwards. begin decides whether the indexes can go, batches then fill the vector of search
 * rows, index_gathered drains whole parts between batches, and finish rebuilds the indexes and
 * drains the rest. The destructor calls finish as a fallback. Each step takes the writer for
 * itself, so no caller may hold it when calling in. mend_held_upkeep stands apart and works from
 * the database alone.
 */
#include "server/catalogue/held_scan_upkeep.hpp"

#include <algorithm>
#include <exception>
#include <span>
#include <string>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

namespace {

// The stored text must begin with exactly "CREATE INDEX ", as the insertion is by offset: "CREATE
// INDEX tracks_md5 ON" becomes "CREATE INDEX IF NOT EXISTS tracks_md5 ON". An index that is
// already there is left as it is.
Result<void> create_index(sqlite::Database& db, const SecondaryIndex& index) {
    std::string sql(index.sql);
    // "IF NOT EXISTS" is not kept in the schema's text of the index.
    sql.insert(std::string_view("CREATE INDEX ").size(), "IF NOT EXISTS ");
    return db.exec(sql);
}

}  // namespace

Result<std::unique_ptr<HeldScanUpkeep>> HeldScanUpkeep::begin(Library& library,
                                                              std::size_t search_rows_per_part) {
    // The check for tracks and the drops share one write transaction, so no track can be added
    // between them, and a failed drop leaves no partial set committed.
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto empty = fetch_integer(*db, "SELECT NOT EXISTS (SELECT 1 FROM tracks)");
    if (!empty) return std::unexpected(empty.error());
    if (*empty != 0) {
        for (const auto& index : kScanSecondaryIndexes) {
            if (!index.held) continue;
            if (auto dropped = db->exec("DROP INDEX IF EXISTS " + std::string(index.name));
                !dropped) {
                return std::unexpected(dropped.error());
            }
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return std::make_unique<HeldScanUpkeep>(library, *empty != 0, search_rows_per_part);
}

// An exception leaving a destructor would end the process, so both returned errors and exceptions
// stop here in the log.
HeldScanUpkeep::~HeldScanUpkeep() {
    // What is left undone here the next scan mends.
    try {
        if (auto done = finish(); !done) {
            log::get("scanner")->error("cannot finish the held catalogue upkeep error={}",
                                       log::escaped(done.error().message));
        }
    } catch (const std::exception& error) {
        log::get("scanner")->error("cannot finish the held catalogue upkeep error={}",
                                   log::escaped(error.what()));
    }
}

Result<void> HeldScanUpkeep::finish() {
    if (finished_) return {};
    // Set before the work, so the destructor does not start over after a finish that failed.
    finished_ = true;
    // The writer is released at the end of this block, before index_part asks for it again.
    if (indexes_dropped_) {
        auto db = library_.pool().write();
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction) return std::unexpected(transaction.error());
        for (const auto& index : kScanSecondaryIndexes) {
            if (!index.held) continue;
            if (auto created = create_index(*db, index); !created) return created;
        }
        if (auto committed = transaction->commit(); !committed) return committed;
    }
    while (!search_rows_.empty()) {
        // The last part may be short: 12000 rows in parts of 5000 go as 5000, 5000 and 2000.
        if (auto indexed = index_part(std::min(rows_per_part_, search_rows_.size())); !indexed) {
            return indexed;
        }
    }
    return {};
}

Result<void> HeldScanUpkeep::index_gathered() {
    // Less than a whole part stays for a later call or for finish.
    while (search_rows_.size() >= rows_per_part_) {
        if (auto indexed = index_part(rows_per_part_); !indexed) return indexed;
    }
    return {};
}

// Indexes the first `count` held rows in a transaction of their own and lets them go.
Result<void> HeldScanUpkeep::index_part(std::size_t count) {
    auto db = library_.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    // A view into search_rows_, valid only until the erase below. The rows are erased after the
    // commit, so a failed part is still held; `count` must not exceed the number held.
    const auto part = std::span<const SearchRow>(search_rows_).first(count);
    if (auto indexed = index_search_rows(*db, part); !indexed) return indexed;
    if (auto committed = transaction->commit(); !committed) return committed;
    search_rows_.erase(search_rows_.begin(),
                       search_rows_.begin() + static_cast<std::ptrdiff_t>(count));
    return {};
}

Result<bool> mend_held_upkeep(Library& library, std::int64_t source_id) {
    std::int64_t present = 0;
    bool unindexed = false;
    {
        // The reader is confined to this block and given back before the writer is taken.
        auto db = library.pool().read();
        std::string names;
        for (const auto& index : kScanSecondaryIndexes) {
            names += names.empty() ? "'" : ", '";
            names += index.name;
            names += '\'';
        }
        auto count = fetch_integer(
            *db,
            "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN (" + names + ")");
        if (!count) return std::unexpected(count.error());
        present = *count;
        // Search rows are compared with tracks by rowid. If the last search row is 40, a track 41
        // of this source gives true; with no search rows the bound is 0.
        auto above = fetch_integer(
            *db,
            "SELECT EXISTS (SELECT 1 FROM tracks WHERE id > coalesce((SELECT rowid FROM "
            "tracks_fts ORDER BY rowid DESC LIMIT 1), 0) AND source_id = ?)",
            source_id);
        if (!above) return std::unexpected(above.error());
        unindexed = *above != 0;
    }
    // All listed indexes are counted, held or not. No transaction spans the builds, so those
    // finished remain if a later one fails.
    if (present < static_cast<std::int64_t>(std::size(kScanSecondaryIndexes))) {
        log::get("scanner")->warn("building the catalogue indexes a stopped scan left out");
        auto db = library.pool().write();
        for (const auto& index : kScanSecondaryIndexes) {
            if (auto created = create_index(*db, index); !created) {
                return std::unexpected(created.error());
            }
        }
    }
    if (unindexed) {
        log::get("scanner")->warn(
            "tracks without search rows after a stopped scan, reading the source again "
            "source={}",
            source_id);
    }
    return unindexed;
}

}  // namespace quillet::catalogue
