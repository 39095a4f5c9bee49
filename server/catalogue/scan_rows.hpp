#pragma once

#include <cstdint>
#include <functional>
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
    // Writes the links and search rows of the batch and commits it.
    Result<void> commit();

  private:
    ScanBatch(db::Pool::Guard connection, sqlite::Transaction transaction, std::int64_t source_id,
              std::vector<SearchRow>* held_search_rows);

    db::Pool::Guard connection_;
    sqlite::Transaction transaction_;
    BatchWriter writer_;
    std::vector<SearchRow>* held_search_rows_;
};

// The scan's final transaction: marks the `vanished` rows unavailable, settles what no single
// track decides over the whole catalogue (album artists of folder albums, album covers, rows
// nothing refers to), and records the source as online and scanned now. Returns the number of
// unavailable rows of the source.
Result<std::int64_t> close_scan(Library& library, std::int64_t source_id,
                                std::span<const std::int64_t> vanished);

}  // namespace quillet::catalogue
