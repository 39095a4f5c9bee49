/*
 * Opens the catalogue's folders and database as one shared object and keeps the state of scans
 * that other threads read while one runs. begin_scan takes the scan lock and hands it to a
 * session; destroying the session runs finish_scan first and releases the lock after it. Progress
 * and last summaries have small mutexes of their own, so reading them does not wait for the scan
 * lock.
 */
#include "server/catalogue/library.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "server/catalogue/open_failure.hpp"

namespace quillet::catalogue {

namespace {

constexpr std::size_t kReaders = 4;

// Creates a folder with its missing parents (mode 0777 less the umask); an existing folder is fine.
std::error_code make_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
}

}  // namespace

std::expected<std::shared_ptr<Library>, OpenError> Library::open(
    const std::filesystem::path& data_folder) {
    // The folder must exist before the pool opens a file in it. A folder failure leaves file,
    // reason and sqlite_error empty; only a database failure fills them.
    if (auto error = make_folder(data_folder)) {
        return std::unexpected(OpenError{.text = data_folder.string() + ": " + error.message()});
    }
    const auto file = data_folder / kCatalogueFileName;
    auto pool = db::Pool::open(file, kReaders);
    if (!pool) {
        return std::unexpected(OpenError{.text = "database: " + pool.error().message,
                                         .file = file,
                                         .reason = why_unopenable(file, pool.error()),
                                         .sqlite_error = pool.error().message});
    }
    auto artwork = data_folder / "artwork";
    if (auto error = make_folder(artwork)) {
        return std::unexpected(OpenError{.text = "artwork: " + error.message()});
    }
    return std::make_shared<Library>(Passkey{}, std::move(*pool), data_folder, std::move(artwork));
}

// artwork_store_ is built from the member artwork_folder_, since the parameter has been moved from
// by then; this needs the folder declared before the store in the class.
Library::Library(Passkey, db::Pool pool, std::filesystem::path data_folder,
                 std::filesystem::path artwork_folder)
    : pool_(std::move(pool)),
      data_folder_(std::move(data_folder)),
      artwork_folder_(std::move(artwork_folder)),
      artwork_store_(artwork_folder_),
      started_(std::chrono::steady_clock::now()) {}

std::uint64_t Library::uptime_secs() const {
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

std::optional<model::ScanProgress> Library::scan_progress() const {
    std::lock_guard lock(progress_mutex_);
    return progress_;
}

void Library::progress_to_read(std::int64_t n) {
    std::lock_guard lock(progress_mutex_);
    if (progress_) progress_->toRead = n;
}

void Library::progress_add(std::int64_t n) {
    std::lock_guard lock(progress_mutex_);
    // Adds up, where progress_to_read replaces: calls with 3 and 2 leave done at 5. Without a
    // running scan the call does nothing.
    if (progress_) progress_->done += n;
}

std::vector<model::ScanSummary> Library::last_scans() const {
    std::vector<model::ScanSummary> summaries;
    {
        std::lock_guard lock(last_scans_mutex_);
        for (const auto& [id, summary] : last_scans_)
            summaries.push_back(summary);
    }
    std::ranges::stable_sort(summaries, {}, [](const auto& s) { return s.report.sourceId; });
    return summaries;
}

Library::ScanSession Library::begin_scan(std::int64_t source_id, bool full) {
    // Taken before the progress is set, or a waiting scan would overwrite that of the running one.
    // The mutex is not recursive: a thread still holding a session must not begin another.
    std::unique_lock lock(scan_mutex_);
    scanning_.store(true, std::memory_order_relaxed);
    pool_.mark_changed();  // the server info shows it
    {
        std::lock_guard progress(progress_mutex_);
        progress_ = model::ScanProgress{
            .sourceId = source_id, .startedAt = db::now(), .full = full, .toRead = 0, .done = 0};
    }
    return ScanSession(*this, std::move(lock), source_id, full);
}

bool Library::probe_writable_again(std::int64_t source_id) {
    std::optional<std::string> root;
    {
        // The connection is given back at the end of this block, before the folder is probed and
        // writable_mutex_ taken.
        auto db = pool_.read();
        if (auto statement = db->cached("SELECT root FROM sources WHERE id = ?")) {
            auto& stmt = **statement;
            if (stmt.bind(1, source_id) && stmt.step().value_or(false)) {
                sqlite::Row row = stmt.row();
                std::string text = row.text(0);
                // A root that fails to read ends like an unknown source, with false.
                if (row.status()) root = std::move(text);
            }
        }
    }
    if (!root) return false;
    probe_writable(source_id, *root);
    std::lock_guard lock(writable_mutex_);
    return writable_[source_id];
}

void Library::finish_scan(std::int64_t source_id) {
    (void)probe_writable_again(source_id);
    // Cleared before the change is marked, so a reply recomputed for the new generation already
    // sees no scan.
    scanning_.store(false, std::memory_order_relaxed);
    pool_.mark_changed();
    // Last, so that whoever sees no running scan in the status also sees the server info say so.
    std::lock_guard lock(progress_mutex_);
    progress_.reset();
}

Library::ScanSession::ScanSession(Library& library, std::unique_lock<std::mutex> lock,
                                  std::int64_t source_id, bool full)
    : library_(&library),
      lock_(std::move(lock)),
      source_id_(source_id),
      full_(full),
      started_at_(db::now()) {}

// Nulling the other session's pointer keeps its destructor from ending the scan that this one
// carries on.
Library::ScanSession::ScanSession(ScanSession&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      lock_(std::move(other.lock_)),
      source_id_(other.source_id_),
      full_(other.full_),
      started_at_(other.started_at_) {}

Library::ScanSession::~ScanSession() {
    // lock_ is released only after this body, so no next scan can start early and have its
    // progress reset here.
    if (library_) library_->finish_scan(source_id_);
}

void Library::ScanSession::finished(const model::ScanReport& report) {
    std::lock_guard lock(library_->last_scans_mutex_);
    library_->last_scans_[report.sourceId] =
        model::ScanSummary{.report = report, .finishedAt = db::now(), .full = full_};
}

}  // namespace quillet::catalogue
