// The scan of one source. The calling thread holds the scan lock, plans and writes every row; while
// it walks the folder (with a few walker threads) a loader thread reads the stored rows (and, for
// a source without any, loads the image library), and the files to read are read by reader
// threads a few batches ahead of the writing. Every thread a scan starts has ended when
// Library::scan_source returns.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/log/log.hpp"
#include "core/text/hex.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/catalogue/library.hpp"
#include "server/scanner/background_checkpoints.hpp"
#include "server/scanner/batch_reader.hpp"
#include "server/scanner/file_read.hpp"
#include "server/scanner/finalize.hpp"
#include "server/scanner/paused_search_merges.hpp"
#include "server/scanner/row_writer.hpp"
#include "server/scanner/scan_plan.hpp"
#include "server/scanner/statements.hpp"

namespace quillet::catalogue {

namespace {

// Files read and written per transaction: bounds the parsed records held in memory and the time
// the writer connection is held, so browsing and play recording go on between batches; progress
// advances batch by batch.
constexpr std::size_t kBatchSize = 100;
// Batches read ahead of the one being written, so the reader threads stay busy while the single
// writer commits.
constexpr std::size_t kBatchesAhead = 10;
// The MD5 field of a FLAC encoder that did not compute one: no identity to match moves by.
constexpr std::string_view kNoIdentity = "00000000000000000000000000000000";

using MovesMap = std::map<std::pair<std::string, std::int64_t>, std::int64_t>;

// Reading is mostly system calls and parsing on a warm cache: a few threads keep one writer busy.
std::size_t reader_threads() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores - 1, 1, 6);
}

std::string describe(const model::ScanReport& r) {
    return fmt::format(
        "ScanReport {{ sourceId: {}, online: {}, filesSeen: {}, added: {}, updated: {}, "
        "moved: {}, missing: {}, failed: {}, durationMs: {} }}",
        r.sourceId, r.online, r.filesSeen, r.added, r.updated, r.moved, r.missing, r.failed,
        r.durationMs);
}

Result<std::string> source_root(db::Pool& pool, std::int64_t source_id) {
    auto db = pool.read();
    auto statement = scanner::bound(*db, "SELECT root FROM sources WHERE id = ?", source_id);
    if (!statement) return std::unexpected(statement.error());
    return sqlite::single_row(**statement, [](sqlite::Row& row) { return row.text(0); });
}

// The stored rows of the source, sorted by rel_path in byte order.
Result<std::vector<scanner::Existing>> existing_tracks(db::Pool& pool, std::int64_t source_id) {
    std::vector<scanner::Existing> rows;
    {
        auto db = pool.read();
        auto statement = scanner::bound(
            *db, "SELECT rel_path, id, size, mtime, available FROM tracks WHERE source_id = ?",
            source_id);
        if (!statement) return std::unexpected(statement.error());
        auto read = sqlite::for_each_row(**statement, [&](sqlite::Row& row) {
            rows.push_back(scanner::Existing{.rel_path = row.text(0),
                                             .id = row.integer(1),
                                             .size = row.integer(2),
                                             .mtime = row.integer(3),
                                             .available = row.boolean(4)});
        });
        if (!read) return std::unexpected(read.error());
    }
    std::ranges::sort(rows, {}, &scanner::Existing::rel_path);
    return rows;
}

// Audio identity and length of every move candidate; a later row of the same pair wins.
Result<MovesMap> moves_map(db::Pool& pool, std::int64_t source_id,
                           const std::unordered_set<std::int64_t>& candidates) {
    MovesMap moves;
    if (candidates.empty()) return moves;
    auto db = pool.read();
    auto statement = scanner::bound(
        *db, "SELECT id, flac_md5, total_samples FROM tracks WHERE source_id = ?", source_id);
    if (!statement) return std::unexpected(statement.error());
    auto read = sqlite::for_each_row(**statement, [&](sqlite::Row& row) {
        const std::int64_t id = row.integer(0);
        std::string md5 = row.text(1);
        const std::int64_t samples = row.integer(2);
        if (!candidates.contains(id) || md5 == kNoIdentity) return;
        moves.insert_or_assign(std::pair(std::move(md5), samples), id);
    });
    if (!read) return std::unexpected(read.error());
    return moves;
}

// Marks unchanged files that came back as available again, in one transaction.
Result<void> mark_available(db::Pool& pool, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    auto db = pool.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const std::int64_t id : ids) {
        if (auto set = scanner::execute(*db, "UPDATE tracks SET available = 1 WHERE id = ?", id);
            !set) {
            return set;
        }
    }
    return transaction->commit();
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace

Result<void> Library::set_source_online(std::int64_t source_id, bool online) {
    auto db = pool_.write();
    return scanner::execute(*db, "UPDATE sources SET online = ? WHERE id = ?", online ? 1 : 0,
                            source_id);
}

Result<model::ScanReport> Library::scan_source(std::int64_t source_id, bool full) {
    auto session = begin_scan(source_id, full);
    auto report = scan_source_locked(source_id, full);
    if (report) session.finished(*report);
    return report;
}

Result<model::ScanReport> Library::scan_source_locked(std::int64_t source_id, bool full) {
    const auto started = std::chrono::steady_clock::now();
    model::ScanReport report{.sourceId = source_id};

    auto root_text = source_root(pool_, source_id);
    if (!root_text) return std::unexpected(root_text.error());
    const std::filesystem::path root(*root_text);
    // The stored rows are loaded while the folder is walked: neither needs the other.
    Result<std::vector<scanner::Existing>> stored = std::unexpected(db::Error{});
    std::optional<std::vector<scanner::FileEntry>> files;
    {
        std::jthread loader([&] {
            ::pthread_setname_np(::pthread_self(), "scan-rows");
            stored = existing_tracks(pool_, source_id);
            // A source without rows is about to have every file read: the image library loads
            // here, beside the walk, instead of holding up the first batch with a cover.
            if (stored && stored->empty()) artwork::ArtworkStore::prepare();
        });
        files = scanner::walk(root);
    }
    if (!stored) return std::unexpected(stored.error());
    const bool had_available = std::ranges::any_of(*stored, &scanner::Existing::available);

    // A folder that cannot be listed, or that suddenly holds nothing, is most likely an
    // unmounted volume: its rows are kept as they are rather than marked missing.
    if (!files || (had_available && files->empty())) {
        log::get("scanner")->warn("source unreadable or empty, marking offline root={}",
                                  *root_text);
        if (auto marked = set_source_online(source_id, false); !marked) {
            return std::unexpected(marked.error());
        }
        report.durationMs = elapsed_ms(started);
        return report;
    }
    report.online = true;
    report.filesSeen = static_cast<std::int64_t>(files->size());

    const scanner::ScanPlan plan = scanner::plan_scan(*files, *stored, full);
    auto moves = moves_map(pool_, source_id, plan.move_candidates);
    if (!moves) return std::unexpected(moves.error());
    if (auto marked = mark_available(pool_, plan.reappeared); !marked) {
        return std::unexpected(marked.error());
    }
    report.updated += static_cast<std::int64_t>(plan.reappeared.size());
    progress_to_read(static_cast<std::int64_t>(plan.to_read.size()));

    std::unordered_set<std::int64_t> moved;
    // These live until the final transaction has committed, so that a checkpoint of the last
    // batches runs beside it.
    std::optional<scanner::BackgroundCheckpoints> checkpoints;
    std::optional<scanner::PausedSearchMerges> paused_merges;
    {
        const artwork::ArtworkStore store(artwork_folder_);
        scanner::ScanArtwork artwork(store);
        std::atomic<std::int64_t> failed{0};
        // A scan of one batch, such as the rescan after a tag edit, has nothing to gain from them.
        if (plan.to_read.size() > kBatchSize) {
            checkpoints.emplace(pool_);
            paused_merges.emplace(pool_);
        }
        scanner::BatchReader reader(
            plan.to_read,
            {.batch_size = kBatchSize, .ahead = kBatchesAhead, .threads = reader_threads()},
            [&](const scanner::FileEntry& file) {
                return scanner::parse_file(root, artwork, failed, file);
            });
        while (auto batch = reader.next()) {
            auto db = pool_.write();
            auto transaction = sqlite::Transaction::begin(*db);
            if (!transaction) return std::unexpected(transaction.error());
            scanner::BatchWriter writer(*db, source_id);
            for (std::size_t i = 0; i < batch->files.size(); ++i) {
                if (!batch->files[i]) continue;
                const scanner::Parsed& parsed = *batch->files[i];
                if (const auto id = plan.stored_ids[batch->first + i]) {
                    auto written = writer.write_track(*id, parsed);
                    if (!written) return std::unexpected(written.error());
                    ++report.updated;
                    continue;
                }
                const auto identity =
                    moves->find(std::pair(text::to_hex(parsed.audio_identity),
                                          static_cast<std::int64_t>(parsed.total_samples)));
                std::optional<std::int64_t> reused;
                if (identity != moves->end()) {
                    reused = identity->second;
                    moves->erase(identity);
                }
                auto written = writer.write_track(reused, parsed);
                if (!written) return std::unexpected(written.error());
                if (reused) {
                    moved.insert(*written);
                    ++report.moved;
                } else {
                    ++report.added;
                }
            }
            if (auto finished = writer.finish(); !finished) {
                return std::unexpected(finished.error());
            }
            if (auto committed = transaction->commit(); !committed) {
                return std::unexpected(committed.error());
            }
            if (checkpoints) checkpoints->committed();
            progress_add(static_cast<std::int64_t>(batch->files.size()));
        }
        report.failed = failed.load();
    }

    {
        auto db = pool_.write();
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction) return std::unexpected(transaction.error());
        for (const std::int64_t id : plan.vanished) {
            if (moved.contains(id)) continue;
            if (auto set =
                    scanner::execute(*db, "UPDATE tracks SET available = 0 WHERE id = ?", id);
                !set) {
                return std::unexpected(set.error());
            }
        }
        auto missing = scanner::fetch_integer(
            *db, "SELECT count(*) FROM tracks WHERE source_id = ? AND available = 0", source_id);
        if (!missing) return std::unexpected(missing.error());
        report.missing = *missing;
        if (auto finalized = scanner::finalize(*db); !finalized) {
            return std::unexpected(finalized.error());
        }
        if (auto set = scanner::execute(*db,
                                        "UPDATE sources SET online = 1, last_scan_at = ? "
                                        "WHERE id = ?",
                                        db::now(), source_id);
            !set) {
            return std::unexpected(set.error());
        }
        if (auto committed = transaction->commit(); !committed) {
            return std::unexpected(committed.error());
        }
    }
    report.durationMs = elapsed_ms(started);
    log::get("scanner")->info("scan finished report={}", describe(report));
    return report;
}

}  // namespace quillet::catalogue
