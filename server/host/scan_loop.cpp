/*
 * Turns rescan requests from a queue into scans on one worker thread and tells clients and the
 * folder watch the outcome. Each round of `run` takes a request, scans the sources one by one,
 * then reads the source list and builds the messages from both. `ScanWork` holds the callbacks it
 * works through, so the loop itself never touches the catalogue directly. Two signals end it: the
 * stop token cuts a scan short, while closing the queue lets the current round's scans finish but
 * suppresses its messages.
 */
#include "server/host/scan_loop.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>

#include "core/io/background_priority.hpp"
#include "core/json/record.hpp"
#include "core/log/log.hpp"
#include "model/source_json.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::host {

ScanWork library_scan_work(std::shared_ptr<catalogue::Library> library,
                           std::function<void(std::string)> broadcast,
                           std::function<void(std::vector<std::string>)> online) {
    return ScanWork{
        .scan =
            [library](std::int64_t id, bool full, std::stop_token stop) {
                return scanner::scan_source(*library, id, full, std::move(stop));
            },
        .sources = [library] { return library->sources(); },
        .broadcast = std::move(broadcast),
        .online = std::move(online),
    };
}

bool reports_changed(const std::vector<model::ScanReport>& reports) {
    for (const auto& report : reports) {
        // Files that failed to read do not count: a report with only failed = 3 gives false. An
        // offline source counts in every scan, not just the one that first finds it gone.
        if (report.added + report.updated + report.moved >= 1 || !report.online ||
            report.missing > 0)
            return true;
    }
    return false;
}

std::string library_changed_message() {
    return R"({"type":"library.changed"})";
}

std::string source_status_message(const std::vector<model::Source>& sources) {
    std::string out = R"({"type":"source.status","sources":)";
    json::append_json(out, sources);
    out += '}';
    return out;
}

ScanLoop::ScanLoop(std::shared_ptr<api::RescanQueue> queue, ScanWork work,
                   std::vector<std::int64_t> source_ids)
    : queue_(std::move(queue)), work_(std::move(work)), source_ids_(std::move(source_ids)) {
    // Started in the body, once every member `run` uses has been initialised.
    thread_ = std::thread([this] { run(); });
}

ScanLoop::~ScanLoop() {
    // The stop comes before the join, which would otherwise wait for the whole scan. After
    // `finish` the thread is already joined, hence the joinable check.
    stop();
    queue_->close();
    if (thread_.joinable()) thread_.join();
}

void ScanLoop::stop() {
    // This does not wake a loop idle in `receive`; closing the queue does that.
    stopping_.request_stop();
}

void ScanLoop::finish() {
    queue_->close_after_waiting();
    if (thread_.joinable()) thread_.join();
}

namespace {

// The roots of the sources whose scan found them online.
std::vector<std::string> online_roots(const std::vector<model::ScanReport>& reports,
                                      const std::vector<model::Source>& sources) {
    std::vector<std::string> roots;
    for (const auto& report : reports) {
        if (!report.online) continue;
        // A report whose source is not in the list is passed over, so a failed listing yields no
        // roots.
        const auto source = std::ranges::find(sources, report.sourceId, &model::Source::id);
        if (source != sources.end()) roots.push_back(source->root);
    }
    return roots;
}

}  // namespace

void ScanLoop::run() {
    ::pthread_setname_np(::pthread_self(), "scan-loop");
    // Scans run beside requests: the start-up scan of a large library would otherwise hold every
    // processor while the first clients wait for their answers. The threads a scan starts (the
    // folder walk, the readers, the row writer) inherit the lower priority.
    if (auto lowered = io::lower_to_background_priority(); !lowered) {
        log::get("quillet_server")
            ->warn("cannot lower the scan's priority error={}", lowered.error());
    }
    const std::stop_token stop = stopping_.get_token();
    while (auto first = queue_->receive()) {
        if (stop.stop_requested()) break;
        bool full = *first;
        for (const bool waiting : queue_->take_waiting())
            full = full || waiting;

        std::vector<model::ScanReport> reports;
        std::vector<model::Source> sources;
        try {
            for (const std::int64_t id : source_ids_) {
                if (stop.stop_requested()) break;
                // A source that fails is skipped; the others are still scanned.
                if (auto report = work_.scan(id, full, stop)) reports.push_back(std::move(*report));
            }
            // Read after the scans, so the status reflects their results. If listing fails, the
            // list stays empty and the status still goes out with "sources":[].
            if (auto listed = work_.sources()) sources = std::move(*listed);
        } catch (const std::exception& error) {
            log::get("quillet_server")->error("scan task failed error={}", error.what());
            continue;  // no broadcast; wait for the next request
        } catch (...) {
            log::get("quillet_server")->error("scan task failed error=unknown exception");
            continue;
        }
        // A request still waiting behind this scan is dropped here too.
        if (queue_->closed() || stop.stop_requested()) break;
        if (reports_changed(reports)) work_.broadcast(library_changed_message());
        work_.broadcast(source_status_message(sources));
        // Calling an empty std::function would throw outside the try block and end the process.
        if (work_.online) {
            if (auto roots = online_roots(reports, sources); !roots.empty())
                work_.online(std::move(roots));
        }
    }
}

}  // namespace quillet::host
