#include "server/host/scan_loop.hpp"

#include "core/json/record.hpp"
#include "model/source_json.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::host {

ScanWork library_scan_work(std::shared_ptr<catalogue::Library> library,
                           std::function<void(std::string)> broadcast) {
    return ScanWork{
        .scan = [library](std::int64_t id,
                          bool full) { return scanner::scan_source(*library, id, full); },
        .sources = [library] { return library->sources(); },
        .broadcast = std::move(broadcast),
    };
}

bool reports_changed(const std::vector<model::ScanReport>& reports) {
    for (const auto& report : reports) {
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
    thread_ = std::thread([this] { run(); });
}

ScanLoop::~ScanLoop() {
    queue_->close();
    thread_.join();
}

void ScanLoop::run() {
    while (auto first = queue_->receive()) {
        bool full = *first;
        for (const bool waiting : queue_->take_waiting())
            full = full || waiting;

        std::vector<model::ScanReport> reports;
        std::vector<model::Source> sources;
        try {
            for (const std::int64_t id : source_ids_) {
                // A source that fails is skipped without a word; the others are still scanned.
                if (auto report = work_.scan(id, full)) reports.push_back(std::move(*report));
            }
            if (auto listed = work_.sources()) sources = std::move(*listed);
        } catch (...) {
            continue;  // the scan ended abnormally: no broadcast, wait for the next request
        }
        if (queue_->closed()) break;
        if (reports_changed(reports)) work_.broadcast(library_changed_message());
        work_.broadcast(source_status_message(sources));
    }
}

}  // namespace quillet::host
