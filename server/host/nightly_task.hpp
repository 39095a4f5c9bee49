#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/api/rescan_queue.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::host {

// One night's work: check the catalogue (check_before_backup: a damage is reported each night,
// and the backups from before it are kept out of the pruning), back it up as library-{stamp}.db
// in `backups` keeping the newest 7, log the outcome, then ask for an incremental rescan whatever
// the outcome. A stop requested through `stop` ends the check and leaves the night out.
void nightly_run(catalogue::Library& library, const std::filesystem::path& backups,
                 std::string_view stamp, api::RescanQueue& queue, std::stop_token stop = {});

// Runs `nightly_run` every day at the local `hour`:00, on a thread of its own; first, at once,
// once for each of `first_stamps` (the tests' nights). The destructor stops the waiting and a
// check of the catalogue; a backup already running is finished first.
class NightlyTask {
  public:
    NightlyTask(std::filesystem::path backups, int hour,
                std::shared_ptr<catalogue::Library> library,
                std::shared_ptr<api::RescanQueue> queue,
                std::vector<std::string> first_stamps = {});
    ~NightlyTask();
    NightlyTask(const NightlyTask&) = delete;
    NightlyTask& operator=(const NightlyTask&) = delete;

  private:
    void run();
    // Waits, unless stopped first; false when stopped.
    bool sleep(std::chrono::nanoseconds duration);

    std::filesystem::path backups_;
    int hour_;
    std::shared_ptr<catalogue::Library> library_;
    std::shared_ptr<api::RescanQueue> queue_;
    std::vector<std::string> first_stamps_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::stop_source stop_;  // interrupts a check of the catalogue still running
    std::thread thread_;
};

}  // namespace quillet::host
