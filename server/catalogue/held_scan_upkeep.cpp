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

// Search rows per transaction while the held ones are indexed: the writer is taken for a moment
// at a time, as by a scan's batches.
constexpr std::size_t kSearchRowsPerTransaction = 5000;

Result<void> create_index(sqlite::Database& db, const SecondaryIndex& index) {
    std::string sql(index.sql);
    // "IF NOT EXISTS" is not kept in the schema's text of the index.
    sql.insert(std::string_view("CREATE INDEX ").size(), "IF NOT EXISTS ");
    return db.exec(sql);
}

}  // namespace

Result<std::unique_ptr<HeldScanUpkeep>> HeldScanUpkeep::begin(Library& library) {
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto empty = fetch_integer(*db, "SELECT NOT EXISTS (SELECT 1 FROM tracks)");
    if (!empty) return std::unexpected(empty.error());
    if (*empty != 0) {
        for (const auto& index : kScanSecondaryIndexes) {
            if (auto dropped = db->exec("DROP INDEX IF EXISTS " + std::string(index.name));
                !dropped) {
                return std::unexpected(dropped.error());
            }
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return std::make_unique<HeldScanUpkeep>(library, *empty != 0);
}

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
    finished_ = true;
    if (indexes_dropped_) {
        auto db = library_.pool().write();
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction) return std::unexpected(transaction.error());
        for (const auto& index : kScanSecondaryIndexes) {
            if (auto created = create_index(*db, index); !created) return created;
        }
        if (auto committed = transaction->commit(); !committed) return committed;
    }
    const std::span<const SearchRow> rows(search_rows_);
    for (std::size_t first = 0; first < rows.size(); first += kSearchRowsPerTransaction) {
        auto db = library_.pool().write();
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction) return std::unexpected(transaction.error());
        const auto part =
            rows.subspan(first, std::min(kSearchRowsPerTransaction, rows.size() - first));
        if (auto indexed = index_search_rows(*db, part); !indexed) return indexed;
        if (auto committed = transaction->commit(); !committed) return committed;
    }
    search_rows_.clear();
    return {};
}

Result<bool> mend_held_upkeep(Library& library, std::int64_t source_id) {
    std::int64_t present = 0;
    bool unindexed = false;
    {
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
        auto above = fetch_integer(
            *db,
            "SELECT EXISTS (SELECT 1 FROM tracks WHERE id > coalesce((SELECT rowid FROM "
            "tracks_fts ORDER BY rowid DESC LIMIT 1), 0) AND source_id = ?)",
            source_id);
        if (!above) return std::unexpected(above.error());
        unindexed = *above != 0;
    }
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
