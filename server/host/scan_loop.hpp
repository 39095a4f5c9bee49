#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/api/rescan_queue.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::host {

// What the scan loop works on: the catalogue's scan and source list, the hub's broadcast, and
// the folder watch, told after each scan which music folders it found online (so that one that
// went away and came back is watched again). A scan ends early once its token is stopped.
struct ScanWork {
    std::function<catalogue::Result<model::ScanReport>(std::int64_t source_id, bool full,
                                                       std::stop_token stop)>
        scan;
    std::function<catalogue::Result<std::vector<model::Source>>()> sources;
    std::function<void(std::string json_text)> broadcast;
    std::function<void(std::vector<std::string> roots)> online;  // may be empty
};

ScanWork library_scan_work(std::shared_ptr<catalogue::Library> library,
                           std::function<void(std::string)> broadcast,
                           std::function<void(std::vector<std::string>)> online = {});

// Whether any report shows a change the clients should see: something added, updated or moved,
// something missing, or a folder gone offline.
bool reports_changed(const std::vector<model::ScanReport>& reports);

// The queue's single reader, on a thread of its own: waits for a request, merges every request
// already waiting into it (full when any asked for full), scans every source of this start in
// order, then broadcasts "library.changed" when something changed and "source.status" always, and
// hands the folders found online to `online`. A scan that fails is skipped (the scan logs it); one
// that throws is logged as "scan task failed" and the loop waits for the next request. Only one
// scan runs at a time.
//
// `stop` (any thread) asks the running scan to end at its next file or folder and starts no
// further scan. The destructor does the same, closes the queue and waits for the thread.
//
// `finish` (the owner's thread) closes the queue to its senders and waits until the scan already
// asked for has run to its end: the one running, or the requests already waiting merged into one
// scan. No scan starts after that one, and it broadcasts nothing.
class ScanLoop {
  public:
    ScanLoop(std::shared_ptr<api::RescanQueue> queue, ScanWork work,
             std::vector<std::int64_t> source_ids);
    ~ScanLoop();
    ScanLoop(const ScanLoop&) = delete;
    ScanLoop& operator=(const ScanLoop&) = delete;

    void stop();
    void finish();

  private:
    void run();

    std::shared_ptr<api::RescanQueue> queue_;
    ScanWork work_;
    std::vector<std::int64_t> source_ids_;
    std::stop_source stopping_;
    std::thread thread_;
};

// The messages of the scan loop.
std::string library_changed_message();
std::string source_status_message(const std::vector<model::Source>& sources);

}  // namespace quillet::host
