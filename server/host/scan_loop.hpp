#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/api/rescan_queue.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::host {

// What the scan loop works on: the catalogue's scan and source list, and the hub's broadcast.
struct ScanWork {
    std::function<catalogue::Result<model::ScanReport>(std::int64_t source_id, bool full)> scan;
    std::function<catalogue::Result<std::vector<model::Source>>()> sources;
    std::function<void(std::string json_text)> broadcast;
};

ScanWork library_scan_work(std::shared_ptr<catalogue::Library> library,
                           std::function<void(std::string)> broadcast);

// Whether any report shows a change the clients should see: something added, updated or moved,
// something missing, or a folder gone offline.
bool reports_changed(const std::vector<model::ScanReport>& reports);

// The queue's single reader, on a thread of its own: waits for a request, merges every request
// already waiting into it (full when any asked for full), scans every source of this start in
// order, then broadcasts "library.changed" when something changed and "source.status" always.
// Only one scan runs at a time.
//
// The destructor closes the queue; a scan already running is finished first (waited for), no
// further scan starts.
class ScanLoop {
  public:
    ScanLoop(std::shared_ptr<api::RescanQueue> queue, ScanWork work,
             std::vector<std::int64_t> source_ids);
    ~ScanLoop();
    ScanLoop(const ScanLoop&) = delete;
    ScanLoop& operator=(const ScanLoop&) = delete;

  private:
    void run();

    std::shared_ptr<api::RescanQueue> queue_;
    ScanWork work_;
    std::vector<std::int64_t> source_ids_;
    std::thread thread_;
};

// The messages of the scan loop.
std::string library_changed_message();
std::string source_status_message(const std::vector<model::Source>& sources);

}  // namespace quillet::host
