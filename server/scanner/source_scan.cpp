// The scan of one source. The calling thread holds the scan lock, plans and writes every row; while
// it walks the folder (with a few walker threads) a loader thread reads the stored rows, and the
// files to read are read by reader threads a few batches ahead of the writing. Every thread a scan
// starts has ended when scan_source returns.

#include "server/scanner/source_scan.hpp"

#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "core/text/hex.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/catalogue/background_checkpoints.hpp"
#include "server/catalogue/held_scan_upkeep.hpp"
#include "server/catalogue/paused_search_merges.hpp"
#include "server/catalogue/scan_rows.hpp"
#include "server/scanner/batch_reader.hpp"
#include "server/scanner/file_read.hpp"
#include "server/scanner/rewrite_leftovers.hpp"
#include "server/scanner/scan_plan.hpp"
#include "server/scanner/usable_processors.hpp"

namespace quillet::scanner {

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

// Reading is mostly system calls and parsing on a warm cache, and covers are decoded and resized
// on the readers: a reader per processor keeps the writer busy (with fewer, on a machine of two
// processors, the one reader's covers and files bound the scan).
std::size_t reader_threads() {
    return std::clamp<std::size_t>(usable_processors(), 1, 6);
}

std::string describe(const model::ScanReport& r) {
    return fmt::format(
        "ScanReport {{ sourceId: {}, online: {}, filesSeen: {}, added: {}, updated: {}, "
        "moved: {}, missing: {}, failed: {}, durationMs: {} }}",
        r.sourceId, r.online, r.filesSeen, r.added, r.updated, r.moved, r.missing, r.failed,
        r.durationMs);
}

// Audio identity and length of every move candidate; a later row of the same pair wins.
catalogue::Result<MovesMap> moves_map(catalogue::Library& library, std::int64_t source_id,
                                      const std::unordered_set<std::int64_t>& candidates) {
    MovesMap moves;
    if (candidates.empty()) return moves;
    auto read = catalogue::for_each_identity(
        library, source_id, [&](std::int64_t id, std::string md5, std::int64_t samples) {
            if (!candidates.contains(id) || md5 == kNoIdentity) return;
            moves.insert_or_assign(std::pair(std::move(md5), samples), id);
        });
    if (!read) return std::unexpected(read.error());
    return moves;
}

constexpr std::string_view kStopped = "scan stopped";

std::unexpected<catalogue::db::Error> stopped() {
    return std::unexpected(catalogue::db::Error{SQLITE_INTERRUPT, std::string(kStopped)});
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

catalogue::Result<model::ScanReport> scan_locked(catalogue::Library& library,
                                                 std::int64_t source_id, bool full,
                                                 std::int64_t started_at,
                                                 const std::stop_token& stop,
                                                 const ScanOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    model::ScanReport report{.sourceId = source_id};

    auto root_text = catalogue::source_root(library, source_id);
    if (!root_text) return std::unexpected(root_text.error());
    const std::filesystem::path root(*root_text);
    // Opened before the first row is written, so that a scan that never ends leaves the times it
    // read files in to be read again; what the scans before left is read again now.
    auto unsettled = catalogue::open_unsettled_times(library, source_id, started_at);
    if (!unsettled) return std::unexpected(unsettled.error());
    // A first scan ended by a crash may have left tracks without search rows: reading every
    // file again writes them.
    auto unindexed = catalogue::mend_held_upkeep(library, source_id);
    if (!unindexed) return std::unexpected(unindexed.error());
    if (*unindexed) full = true;
    // The stored rows are loaded while the folder is walked: neither needs the other.
    catalogue::Result<std::vector<catalogue::StoredFile>> stored;
    std::optional<std::vector<FileEntry>> files;
    std::vector<std::filesystem::path> leftovers;
    std::exception_ptr loader_failure;  // thrown again on this thread
    {
        std::jthread loader([&] {
            ::pthread_setname_np(::pthread_self(), "scan-rows");
            try {
                stored = catalogue::stored_files(library, source_id);
            } catch (...) {
                loader_failure = std::current_exception();
            }
        });
        files = walk(root, stop, &leftovers);
    }
    remove_rewrite_leftovers(library, leftovers);
    if (loader_failure) std::rethrow_exception(loader_failure);
    // A walk cut short lists only part of the files: nothing may be concluded from it.
    if (stop.stop_requested()) return stopped();
    if (!stored) return std::unexpected(stored.error());
    const bool had_available = std::ranges::any_of(*stored, &catalogue::StoredFile::available);

    // A folder that cannot be listed, or that suddenly holds nothing, is most likely an
    // unmounted volume: its rows are kept as they are rather than marked missing.
    if (!files || (had_available && files->empty())) {
        log::get("scanner")->warn("source unreadable or empty, marking offline root={}",
                                  *root_text);
        if (auto marked = library.set_source_online(source_id, false); !marked) {
            return std::unexpected(marked.error());
        }
        report.durationMs = elapsed_ms(started);
        return report;
    }
    report.online = true;
    report.filesSeen = static_cast<std::int64_t>(files->size());

    // Covers left for a library that was missing are made once it is installed. (The load is
    // tried once per process, by the first scan that has such tracks: a library installed while
    // the server runs counts from its next start.)
    const bool retry_waiting_covers =
        std::ranges::any_of(*stored, &catalogue::StoredFile::cover_waiting) &&
        artwork::ArtworkStore::decodes_every_kind();
    const ScanPlan plan = plan_scan(
        *files, *stored,
        PlanRules{
            .full = full, .unsettled = *unsettled, .retry_waiting_covers = retry_waiting_covers});
    auto moves = moves_map(library, source_id, plan.move_candidates);
    if (!moves) return std::unexpected(moves.error());
    if (auto marked = catalogue::mark_available(library, plan.reappeared); !marked) {
        return std::unexpected(marked.error());
    }
    report.updated += static_cast<std::int64_t>(plan.reappeared.size());
    library.progress_to_read(static_cast<std::int64_t>(plan.to_read.size()));

    std::unordered_set<std::int64_t> moved;
    // These live until the final transaction has committed, so that a checkpoint of the last
    // batches runs beside it.
    std::optional<catalogue::BackgroundCheckpoints> checkpoints;
    std::optional<catalogue::PausedSearchMerges> paused_merges;
    std::unique_ptr<catalogue::HeldScanUpkeep> upkeep;
    {
        ScanArtwork artwork(library.artwork_store());
        std::atomic<std::int64_t> failed{0};
        // A scan of one batch, such as the rescan after a tag edit, has nothing to gain from them.
        if (plan.to_read.size() > kBatchSize) {
            checkpoints.emplace(library.pool());
            paused_merges.emplace(library.pool());
            if (stored->empty() && options.hold_first_scan_upkeep) {
                auto held =
                    catalogue::HeldScanUpkeep::begin(library, options.held_search_rows_per_part);
                if (!held) return std::unexpected(held.error());
                upkeep = std::move(*held);
            }
        }
        BatchReader reader(
            plan.to_read,
            {.batch_size = kBatchSize, .ahead = kBatchesAhead, .threads = reader_threads()},
            [&](const FileEntry& file) { return parse_file(root, artwork, failed, file); }, stop);
        while (auto batch = reader.next()) {
            {
                // The batch gives the writer connection back before the held upkeep takes it.
                auto writer = catalogue::ScanBatch::begin(library, source_id,
                                                          upkeep ? upkeep->search_rows() : nullptr);
                if (!writer) return std::unexpected(writer.error());
                for (std::size_t i = 0; i < batch->files.size(); ++i) {
                    if (!batch->files[i]) continue;
                    const catalogue::ScannedFile& parsed = *batch->files[i];
                    if (const auto id = plan.stored_ids[batch->first + i]) {
                        // A file read again only in case it changed unseen, and found as it
                        // was, counts as unchanged (below, after the commit).
                        if (plan.rechecks[batch->first + i]) {
                            auto written = writer->rewrite_track_checked(*id, parsed);
                            if (!written) return std::unexpected(written.error());
                        } else {
                            auto written = writer->write_track(*id, parsed);
                            if (!written) return std::unexpected(written.error());
                        }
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
                    auto written = writer->write_track(reused, parsed);
                    if (!written) return std::unexpected(written.error());
                    if (reused) {
                        moved.insert(*written);
                        ++report.moved;
                    } else {
                        ++report.added;
                    }
                }
                if (auto committed = writer->commit(); !committed) {
                    return std::unexpected(committed.error());
                }
                report.updated -= static_cast<std::int64_t>(writer->unchanged());
            }
            if (checkpoints) checkpoints->committed();
            if (upkeep) {
                if (auto indexed = upkeep->index_gathered(); !indexed) {
                    return std::unexpected(indexed.error());
                }
            }
            library.progress_add(static_cast<std::int64_t>(batch->files.size()));
        }
        report.failed = failed.load();
    }
    // Files left unread must not count as vanished.
    if (stop.stop_requested()) return stopped();
    if (upkeep) {
        if (auto finished = upkeep->finish(); !finished) {
            return std::unexpected(finished.error());
        }
    }

    std::vector<std::int64_t> vanished;
    vanished.reserve(plan.vanished.size());
    for (const std::int64_t id : plan.vanished) {
        if (!moved.contains(id)) vanished.push_back(id);
    }
    auto missing = catalogue::close_scan(library, source_id, vanished, started_at);
    if (!missing) return std::unexpected(missing.error());
    report.missing = *missing;
    report.durationMs = elapsed_ms(started);
    log::get("scanner")->info("scan finished report={}", describe(report));
    return report;
}

}  // namespace

catalogue::Result<model::ScanReport> scan_source(catalogue::Library& library,
                                                 std::int64_t source_id, bool full,
                                                 std::stop_token stop, ScanOptions options) {
    auto session = library.begin_scan(source_id, full);
    catalogue::Result<model::ScanReport> report;
    try {
        report = scan_locked(library, source_id, full, session.started_at(), stop, options);
    } catch (const std::exception& error) {
        report = std::unexpected(catalogue::db::Error{SQLITE_ERROR, error.what()});
    }
    // A scan that did not close its unsettled times (close_scan) may have written rows of files
    // it read while their times were current.
    if (!report || !report->online) {
        catalogue::end_unsettled_times(library, source_id, session.started_at());
    }
    if (report) {
        session.finished(*report);
    } else if (is_scan_stopped(report.error())) {
        log::get("scanner")->info("scan stopped source={}", source_id);
    } else {
        log::get("scanner")->error("scan failed source={} error={}", source_id,
                                   log::escaped(report.error().message));
    }
    return report;
}

bool is_scan_stopped(const catalogue::db::Error& error) {
    return error.code == SQLITE_INTERRUPT && error.message == kStopped;
}

}  // namespace quillet::scanner
