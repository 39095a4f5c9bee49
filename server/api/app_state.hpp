#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/source.hpp"

namespace quillet::catalogue {
class Library;
}

namespace quillet::zones {
class Hub;
}

namespace quillet::enrichment {
class WebAccess;
}

namespace quillet::api {

class RescanQueue;

// The shared state of every handler, filled once after the listener is bound and never changed.
struct AppState {
    std::string name;
    std::string server_id;
    model::ServerMode mode = model::ServerMode::local;
    std::shared_ptr<catalogue::Library> library;
    std::shared_ptr<zones::Hub> hub;
    std::shared_ptr<RescanQueue> rescan_tx;
    std::vector<std::int64_t> source_ids;
    // The web services of the enrichment routes, with their rate gates.
    std::shared_ptr<enrichment::WebAccess> web;
};

}  // namespace quillet::api
