#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/catalogue/library.hpp"
#include "server/catalogue/row_writer.hpp"
#include "server/catalogue/scanned_file.hpp"

// The rows a scan of one source reads and writes, for the scanner. The scan that calls these
// holds the scan lock (Library::begin_scan); each call takes the connection it needs from the
// library's pool for its own duration, and any thread may make it.
namespace quillet::catalogue {

// The root folder of the source; an unknown id is an error.
Result<std::string> source_root(Library& library, std::int64_t source_id);

// File times, in whole seconds, that were current while the source's last scan read its files:
// a file with such a time may have been rewritten after it was read within the same second, at
// the same size, so that its size and time look unchanged. The next scan reads such files again.
struct UnsettledTimes {
    // The end of times left open by a scan that started and never ended.
    static constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();

    std::int64_t from = 0;
    std::int64_t to = 0;  // inclusive

    bool contains(std::int64_t time) const { return from <= time && time <= to; }
};

// The times of the source's last scan: from its start to its end. While a scan runs, and after a
// scan that never ended (the process was killed, the power cut), from the start to kOpen, which
// also covers the scans before it. After a scan that failed, was stopped or found the source
// offline, they cover that one and those before. In a catalogue that does not know them yet, the
// second the last scan ended; none before the first scan.
std::optional<UnsettledTimes> unsettled_times(Library& library, std::int64_t source_id);

// Opens the source's unsettled times for a scan that starts at `started_at` (seconds since 1970),
// before it writes anything: they then run from the earlier of their start and `started_at` to
// kOpen, in the catalogue, so that they survive the process. Returns them as they were before,
// which is what the starting scan must read again. The scan's end narrows them: close_scan, or
// end_unsettled_times.
Result<std::optional<UnsettledTimes>> open_unsettled_times(Library& library, std::int64_t source_id,
                                                           std::int64_t started_at);

// Ends the unsettled times that a scan started at `started_at` opened, when it did not close them
// (it failed, was stopped or found the source offline; it may have written rows): from their
// start, or from now when the clock went back below it, to now or `started_at`, whichever is
// later, so that they stay in order and cover the times the scan saw. Changes nothing when no
// scan left them open. Errors are ignored: the times stay open, which only reads more files again.
void end_unsettled_times(Library& library, std::int64_t source_id, std::int64_t started_at);

// The stored rows of the source, sorted by rel_path in byte order.
Result<std::vector<StoredFile>> stored_files(Library& library, std::int64_t source_id);

// Calls `row` with the id, the stored audio identity (the hex MD5 text) and the length in samples
// of every track row of the source, on a reader connection held meanwhile.
using IdentityRow = std::function<void(std::int64_t id, std::string md5, std::int64_t samples)>;
Result<void> for_each_identity(Library& library, std::int64_t source_id, const IdentityRow& row);

// Marks the tracks available again, in one transaction.
Result<void> mark_available(Library& library, std::span<const std::int64_t> track_ids);

// One batch transaction of a scan: holds the writer connection from `begin` until it is dropped,
// and writes the rows of the batch's files as BatchWriter does (cached statements, repeated
// upserts run once). Dropped without `commit`, the batch's rows are rolled back. Used by one
// thread.
class ScanBatch {
  public:
    // Waits for the writer connection and begins the transaction. With `held_search_rows`, the
    // batch's search rows go there instead of into the index (HeldScanUpkeep).
    static Result<ScanBatch> begin(Library& library, std::int64_t source_id,
                                   std::vector<SearchRow>* held_search_rows = nullptr);

    ScanBatch(ScanBatch&&) noexcept = default;
    ScanBatch& operator=(ScanBatch&&) = delete;

    // Writes the file's rows: a new track row, or the row `existing_id` rewritten in place.
    // Returns the track id.
    Result<std::int64_t> write_track(std::optional<std::int64_t> existing_id,
                                     const ScannedFile& file);
    // Rewrites the row `id` from a file that was read again although its size and time looked
    // unchanged; `commit` then tells whether that changed anything.
    Result<void> rewrite_track_checked(std::int64_t id, const ScannedFile& file);
    // Writes the links and search rows of the batch and commits it.
    Result<void> commit();
    // After `commit`: how many rows of `rewrite_track_checked` were written back as they were
    // (same values, links and album).
    std::size_t unchanged() const { return unchanged_; }

  private:
    ScanBatch(db::Pool::Guard connection, sqlite::Transaction transaction, std::int64_t source_id,
              std::vector<SearchRow>* held_search_rows);

    db::Pool::Guard connection_;
    sqlite::Transaction transaction_;
    BatchWriter writer_;
    std::vector<SearchRow>* held_search_rows_;
    // Rows rewritten by rewrite_track_checked, with what they held before.
    std::vector<std::pair<std::int64_t, std::string>> checked_;
    std::size_t unchanged_ = 0;
};

// The scan's final transaction: marks the `vanished` rows unavailable, settles what no single
// track decides over the whole catalogue (album artists of folder albums, album covers, rows
// nothing refers to), and records the source as online and scanned now, with the unsettled times
// from `started_at` (seconds since 1970) to now, which closes those open_unsettled_times opened.
// Returns the number of unavailable rows of the source.
Result<std::int64_t> close_scan(Library& library, std::int64_t source_id,
                                std::span<const std::int64_t> vanished, std::int64_t started_at);

}  // namespace quillet::catalogue
