/*
 * Keeps in the catalogue's database what a scan needs to know about one source, from its start to
 * its end. A scan first opens its unsettled times, then compares the files it finds with the
 * stored rows, writes the changed ones in batches, and ends in one of two ways: a final
 * transaction that narrows the times to this scan, or a fallback that only closes them. The
 * functions share no state but the database and its one writer connection. A batch holds that
 * connection for its whole life, so it must be dropped before the same thread makes another
 * writing call.
 */
#include "server/catalogue/scan_rows.hpp"

#include <algorithm>
#include <tuple>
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

namespace {

// The stored times: a start without an end is a scan's that has not ended.
Result<std::optional<UnsettledTimes>> read_unsettled_times(sqlite::Database& db,
                                                           std::int64_t source_id) {
    auto statement =
        bound(db, "SELECT unsettled_from, unsettled_to, last_scan_at FROM sources WHERE id = ?",
              source_id);
    if (!statement) return std::unexpected(statement.error());
    // The values are copied into a tuple, so they outlast the reset below, which ends the read
    // even though stepping stopped at the first row.
    auto times = sqlite::first_row(**statement, [](sqlite::Row& row) {
        return std::tuple(row.optional_integer(0), row.optional_integer(1),
                          row.optional_integer(2));
    });
    (*statement)->reset();
    if (!times) return std::unexpected(times.error());
    // A source id without a row gives no times rather than an error.
    if (!*times) return std::nullopt;
    const auto& [from, to, last_scan_at] = **times;
    // A stored start wins over last_scan_at. With unsettled_from 1000 and no end the result is
    // 1000 to kOpen; with an end of 1200 it is 1000 to 1200.
    if (from) return UnsettledTimes{*from, to.value_or(UnsettledTimes::kOpen)};
    if (last_scan_at) return UnsettledTimes{*last_scan_at, *last_scan_at};
    return std::nullopt;
}

}  // namespace

// A failed read gives the same answer as a source without times. open_unsettled_times passes such
// an error on instead.
std::optional<UnsettledTimes> unsettled_times(Library& library, std::int64_t source_id) {
    auto db = library.pool().read();
    return read_unsettled_times(*db, source_id).value_or(std::nullopt);
}

Result<std::optional<UnsettledTimes>> open_unsettled_times(Library& library, std::int64_t source_id,
                                                           std::int64_t started_at) {
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    // Read in the same write transaction as the update, so no other writer can change the times
    // between the two.
    auto before = read_unsettled_times(*db, source_id);
    if (!before) return before;
    // The start only ever moves back here. With last_scan_at 1000, no stored start and a scan
    // starting at 1500, 1000 is stored; on a first scan both fallbacks are NULL and 1500 is
    // stored. Clearing the end is what marks the times as open.
    if (auto opened = execute(*db,
                              "UPDATE sources SET unsettled_from = min(coalesce(unsettled_from, "
                              "last_scan_at, ?1), ?1), unsettled_to = NULL WHERE id = ?2",
                              started_at, source_id);
        !opened) {
        return std::unexpected(opened.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    // Handed out only once the open times are committed, so a scan that gets a result here has
    // them on disk before it writes rows.
    return before;
}

// Both ends are computed in one UPDATE, whose WHERE clause makes a second call do nothing. With a
// stored start of 100, a scan started at 300 and now 350, the times become 100 to 350. With the
// clock set back, a stored start and scan start of 1000 and now 900, they become 900 to 1000.
void end_unsettled_times(Library& library, std::int64_t source_id, std::int64_t started_at) {
    auto db = library.pool().write();
    (void)execute(*db,
                  "UPDATE sources SET unsettled_from = min(unsettled_from, ?1), "
                  "unsettled_to = max(?1, ?2) "
                  "WHERE id = ?3 AND unsettled_from IS NOT NULL AND unsettled_to IS NULL",
                  db::now(), started_at, source_id);
}

Result<std::vector<StoredFile>> stored_files(Library& library, std::int64_t source_id) {
    std::vector<StoredFile> rows;
    {
        // The inner block gives the reader connection back before the sort, which needs only the
        // copied rows.
        auto db = library.pool().read();
        auto statement =
            bound(*db,
                  "SELECT rel_path, id, size, mtime, available, cover_waiting FROM tracks "
                  "WHERE source_id = ?",
                  source_id);
        if (!statement) return std::unexpected(statement.error());
        auto read = sqlite::for_each_row(**statement, [&](sqlite::Row& row) {
            rows.push_back(StoredFile{.rel_path = row.text(0),
                                      .id = row.integer(1),
                                      .size = row.integer(2),
                                      .mtime = row.integer(3),
                                      .available = row.boolean(4),
                                      .cover_waiting = row.boolean(5)});
        });
        if (!read) return std::unexpected(read.error());
    }
    // Sorted here rather than in SQL: std::string compares as unsigned bytes, whatever collation
    // the column has.
    std::ranges::sort(rows, {}, &StoredFile::rel_path);
    return rows;
}

// The callback runs while the statement is being stepped, so slow work in it prolongs the read.
Result<void> for_each_identity(Library& library, std::int64_t source_id, const IdentityRow& row) {
    auto db = library.pool().read();
    auto statement =
        bound(*db, "SELECT id, flac_md5, total_samples FROM tracks WHERE source_id = ?", source_id);
    if (!statement) return std::unexpected(statement.error());
    return sqlite::for_each_row(
        **statement, [&](sqlite::Row& r) { row(r.integer(0), r.text(1), r.integer(2)); });
}

Result<void> mark_available(Library& library, std::span<const std::int64_t> track_ids) {
    // Nothing to mark, so the call does not wait for the writer.
    if (track_ids.empty()) return {};
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const std::int64_t id : track_ids) {
        // Returning on an error drops the transaction, which undoes the marks already made.
        if (auto set = execute(*db, "UPDATE tracks SET available = 1 WHERE id = ?", id); !set) {
            return set;
        }
    }
    return transaction->commit();
}

// The order of the members matters. connection_ is filled first, so writer_ gets the database from
// the member and not from the moved-from parameter. On destruction the transaction goes before the
// connection it runs on.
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

namespace {

// Everything a scan writes for one track, as one text: its row, its artist and genre links and
// its album's values. Equal texts mean the file's rewrite changed nothing.
constexpr std::string_view kTrackState =
    "SELECT json_array(source_id, rel_path, folder, file_name, size, mtime, title, "
    "artist_display, composer, track_no, disc_no, year, duration_ms, sample_rate, bits, channels, "
    "total_samples, flac_md5, hex(stream_info), audio_offset, rg_track_gain, rg_track_peak, "
    "rg_album_gain, rg_album_peak, mb_track_id, album_id, artwork_hash, tags_incomplete, "
    "metadata_damaged, format, cover_waiting, available, "
    "(SELECT json_group_array(json_array(artist_id, role, position)) FROM (SELECT artist_id, "
    "role, position FROM track_artists WHERE track_id = t.id ORDER BY role, position, "
    "artist_id)), "
    "(SELECT json_group_array(genre_id) FROM (SELECT genre_id FROM track_genres "
    "WHERE track_id = t.id ORDER BY genre_id)), "
    "(SELECT json_array(title, album_artist_id, year, label, mb_album_id, artwork_hash) "
    "FROM albums WHERE id = t.album_id)) "
    "FROM tracks t WHERE t.id = ?";

// An id without a row gives an empty text, not an error. The query passes stream_info through hex
// because json_array rejects blobs.
Result<std::string> track_state(sqlite::Database& db, std::int64_t id) {
    auto statement = bound(db, kTrackState, id);
    if (!statement) return std::unexpected(statement.error());
    auto state = sqlite::first_row(**statement, [](sqlite::Row& row) { return row.text(0); });
    (*statement)->reset();
    if (!state) return std::unexpected(state.error());
    return state->value_or(std::string());
}

}  // namespace

Result<void> ScanBatch::rewrite_track_checked(std::int64_t id, const ScannedFile& file) {
    // Must come before the write, which replaces the values being compared.
    auto before = track_state(*connection_, id);
    if (!before) return std::unexpected(before.error());
    auto written = writer_.write_track(id, file);
    if (!written) return std::unexpected(written.error());
    // Only the earlier text is kept for now. The new one cannot be read yet, because the track's
    // links are written by finish in commit.
    checked_.emplace_back(id, std::move(*before));
    return {};
}

Result<void> ScanBatch::commit() {
    // Taken before finish runs, to cut the caller's vector back on failure: with 120 rows held and
    // 30 more added, resize(120) drops the 30 and keeps those of earlier batches.
    const std::size_t held_before = held_search_rows_ ? held_search_rows_->size() : 0;
    auto committed = writer_.finish();
    // Runs after finish, so that the links count in the comparison, and before the commit, on the
    // same connection, which sees its own uncommitted rows. The first error ends the loop and
    // prevents the commit.
    for (std::size_t i = 0; committed && i < checked_.size(); ++i) {
        auto after = track_state(*connection_, checked_[i].first);
        if (!after) committed = std::unexpected(after.error());
        // With three checked rows of which one got a new title, unchanged_ ends at 2.
        if (committed && *after == checked_[i].second) ++unchanged_;
    }
    if (committed) committed = transaction_.commit();
    // The rows of a batch rolled back are not held either.
    if (!committed && held_search_rows_) held_search_rows_->resize(held_before);
    return committed;
}

Result<std::int64_t> close_scan(Library& library, std::int64_t source_id,
                                std::span<const std::int64_t> vanished, std::int64_t started_at) {
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const std::int64_t id : vanished) {
        if (auto set = execute(*db, "UPDATE tracks SET available = 0 WHERE id = ?", id); !set) {
            return std::unexpected(set.error());
        }
    }
    // Counted after the marking, so it covers the rows that vanished now and those missing since
    // earlier scans: one of each gives 2.
    auto missing = fetch_integer(
        *db, "SELECT count(*) FROM tracks WHERE source_id = ? AND available = 0", source_id);
    if (!missing) return std::unexpected(missing.error());
    // Tracks marked unavailable keep their rows, and finalize goes by rows, so their albums,
    // artists and genres stay.
    if (auto finalized = finalize(*db); !finalized) return std::unexpected(finalized.error());
    // Read once, so that last_scan_at and unsettled_to are the same second.
    const std::int64_t now = db::now();
    // Replaces the stored start instead of extending it, unlike end_unsettled_times: times open
    // since 100, with a scan started at 300 and now 350, become 300 to 350. The min keeps the
    // start from lying after the end.
    if (auto set = execute(*db,
                           "UPDATE sources SET online = 1, last_scan_at = ?1, unsettled_from = ?2, "
                           "unsettled_to = ?1 WHERE id = ?3",
                           now, std::min(started_at, now), source_id);
        !set) {
        return std::unexpected(set.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error());
    }
    return *missing;
}

}  // namespace quillet::catalogue
