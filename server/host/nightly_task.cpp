/*
 * Backs up the catalogue and asks for a rescan, once a day on a background thread. The thread
 * first works through the given stamps, then alternates between sleeping until the hour and one
 * run. Shutdown reaches it two ways: a flag under the mutex wakes a sleep, and the stop token
 * reaches a run in progress.
 */
#include "server/host/nightly_task.hpp"

#include <limits>

#include "core/log/log.hpp"
#include "server/host/catalogue_health.hpp"
#include "server/host/until_hour.hpp"

namespace quillet::host {

namespace {

constexpr std::size_t backups_kept = 7;
constexpr std::size_t keep_all_backups = std::numeric_limits<std::size_t>::max();
// After a run the next wait is computed from past hour:00, which gives the next day's hour.
constexpr auto pause_after_run = std::chrono::seconds(90);

}  // namespace

void nightly_run(catalogue::Library& library, const std::filesystem::path& backups,
                 std::string_view stamp, api::RescanQueue& queue, std::stop_token stop) {
    const auto logger = log::get("quillet_server");
    // An exception leaving the thread would terminate the process; caught here, it is logged and
    // the rescan request below still goes out.
    try {
        const NightlyPruning pruning = check_before_backup(
            library.data_folder() / catalogue::kCatalogueFileName, backups, stop);
        // Leaves before the rescan request as well as before the backup.
        if (pruning == NightlyPruning::skip) return;
        auto backup = library.backup(
            backups, stamp, pruning == NightlyPruning::prune ? backups_kept : keep_all_backups);
        if (backup) {
            logger->info("database backed up path={}", backup->string());
        } else {
            logger->error("backup failed error={}", backup.error());
        }
    } catch (const std::exception& e) {
        logger->error("backup task failed error={}", e.what());
    } catch (...) {
        logger->error("backup task failed error=unknown failure");
    }
    queue.send(false);  // dropped silently when the scan loop has ended
}

NightlyTask::NightlyTask(std::filesystem::path backups, int hour,
                         std::shared_ptr<catalogue::Library> library,
                         std::shared_ptr<api::RescanQueue> queue,
                         std::vector<std::string> first_stamps)
    : backups_(std::move(backups)),
      hour_(hour),
      library_(std::move(library)),
      queue_(std::move(queue)),
      first_stamps_(std::move(first_stamps)) {
    // Started in the body, once every member that run() uses is initialised.
    thread_ = std::thread([this] { run(); });
}

NightlyTask::~NightlyTask() {
    {
        // Setting the flag under the mutex keeps sleep() from missing the wake-up between testing
        // it and blocking.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.request_stop();
    wake_.notify_all();
    thread_.join();
}

bool NightlyTask::sleep(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    // One relative wait: a change of the wall clock during it is not followed.
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void NightlyTask::run() {
    for (const auto& stamp : first_stamps_) {
        nightly_run(*library_, backups_, stamp, *queue_, stop_.get_token());
    }
    for (;;) {
        if (!sleep(until_hour(hour_, local_now()))) return;
        nightly_run(*library_, backups_, local_date_stamp(), *queue_, stop_.get_token());
        // With hour 3, a run ending at 03:00:05 has its next wait computed at 03:01:35, about 23 h
        // 58 min.
        if (!sleep(pause_after_run)) return;
    }
}

}  // namespace quillet::host
