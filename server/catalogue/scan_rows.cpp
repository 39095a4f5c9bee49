#include "server/catalogue/scan_rows.hpp"

#include <algorithm>
#include <utility>

#include "server/catalogue/scan_finalize.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

Result<std::string> source_root(Library& library, std::int64_t source_id) {
    auto db = library.pool().read();
    auto statement = bound(*db, "SELECT root FROM sources WHERE id = ?", source_id);
    if (!statement) return std::unexpected(statement.error());
    return sqlite::single_row(**statement, [](sqlite::Row& row) { return row.text(0); });
}

Result<std::vector<StoredFile>> stored_files(Library& library, std::int64_t source_id) {
    std::vector<StoredFile> rows;
    {
        auto db = library.pool().read();
        auto statement = bound(
            *db, "SELECT rel_path, id, size, mtime, available FROM tracks WHERE source_id = ?",
            source_id);
        if (!statement) return std::unexpected(statement.error());
        auto read = sqlite::for_each_row(**statement, [&](sqlite::Row& row) {
            rows.push_back(StoredFile{.rel_path = row.text(0),
                                      .id = row.integer(1),
                                      .size = row.integer(2),
                                      .mtime = row.integer(3),
                                      .available = row.boolean(4)});
        });
        if (!read) return std::unexpected(read.error());
    }
    std::ranges::sort(rows, {}, &StoredFile::rel_path);
    return rows;
}

Result<void> for_each_identity(Library& library, std::int64_t source_id, const IdentityRow& row) {
    auto db = library.pool().read();
    auto statement =
        bound(*db, "SELECT id, flac_md5, total_samples FROM tracks WHERE source_id = ?", source_id);
    if (!statement) return std::unexpected(statement.error());
    return sqlite::for_each_row(
        **statement, [&](sqlite::Row& r) { row(r.integer(0), r.text(1), r.integer(2)); });
}

Result<void> mark_available(Library& library, std::span<const std::int64_t> track_ids) {
    if (track_ids.empty()) return {};
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const std::int64_t id : track_ids) {
        if (auto set = execute(*db, "UPDATE tracks SET available = 1 WHERE id = ?", id); !set) {
            return set;
        }
    }
    return transaction->commit();
}

ScanBatch::ScanBatch(db::Pool::Guard connection, sqlite::Transaction transaction,
                     std::int64_t source_id, std::vector<SearchRow>* held_search_rows)
    : connection_(std::move(connection)),
      transaction_(std::move(transaction)),
      writer_(*connection_, source_id, held_search_rows),
      held_search_rows_(held_search_rows) {}

Result<ScanBatch> ScanBatch::begin(Library& library, std::int64_t source_id,
                                   std::vector<SearchRow>* held_search_rows) {
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    return ScanBatch(std::move(db), std::move(*transaction), source_id, held_search_rows);
}

Result<std::int64_t> ScanBatch::write_track(std::optional<std::int64_t> existing_id,
                                            const ScannedFile& file) {
    return writer_.write_track(existing_id, file);
}

Result<void> ScanBatch::commit() {
    const std::size_t held_before = held_search_rows_ ? held_search_rows_->size() : 0;
    auto committed = writer_.finish();
    if (committed) committed = transaction_.commit();
    // The rows of a batch rolled back are not held either.
    if (!committed && held_search_rows_) held_search_rows_->resize(held_before);
    return committed;
}

Result<std::int64_t> close_scan(Library& library, std::int64_t source_id,
                                std::span<const std::int64_t> vanished) {
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const std::int64_t id : vanished) {
        if (auto set = execute(*db, "UPDATE tracks SET available = 0 WHERE id = ?", id); !set) {
            return std::unexpected(set.error());
        }
    }
    auto missing = fetch_integer(
        *db, "SELECT count(*) FROM tracks WHERE source_id = ? AND available = 0", source_id);
    if (!missing) return std::unexpected(missing.error());
    if (auto finalized = finalize(*db); !finalized) return std::unexpected(finalized.error());
    if (auto set = execute(*db, "UPDATE sources SET online = 1, last_scan_at = ? WHERE id = ?",
                           db::now(), source_id);
        !set) {
        return std::unexpected(set.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return *missing;
}

}  // namespace quillet::catalogue
