#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/api/rescan_queue.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::host {

// One night's work: back the catalogue up as library-{stamp}.db in `backups` (keeping the newest
// 7), log the outcome, then ask for an incremental rescan whatever the outcome.
void nightly_run(catalogue::Library& library, const std::filesystem::path& backups,
                 std::string_view stamp, api::RescanQueue& queue);

// Runs `nightly_run` every day at the local `hour`:00, on a thread of its own; first, at once,
// once for each of `first_stamps` (the tests' nights). The destructor stops the waiting; a backup
// already running is finished first.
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
    std::thread thread_;
};

}  // namespace quillet::host
