#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/sqlite/error.hpp"

// The stored form of playback zones: one `zones` row each, with its queue in `queue_items`.
namespace quillet::catalogue {

struct StoredQueueItem {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> original_position;  // its place before the queue was shuffled
    friend bool operator==(const StoredQueueItem&, const StoredQueueItem&) = default;
};

struct StoredZone {
    std::string id;
    std::string name;
    std::string player_id;
    std::optional<std::int64_t> current_index;
    std::int64_t position_ms = 0;
    bool shuffle = false;
    std::string repeat = "off";  // "off", "all" or "one"; other texts read back as off
    std::optional<double> volume;
    std::vector<StoredQueueItem> queue;  // in play order
    friend bool operator==(const StoredZone&, const StoredZone&) = default;
};

// A stored zone whose row or queue could not be read. It is left out of the load and must not be
// overwritten: it is kept as it is for whoever repairs the file.
struct UnreadableZone {
    std::string id;  // empty when the id itself could not be read
    sqlite::Error error;
};

struct StoredZones {
    std::vector<StoredZone> zones;  // ordered by id
    std::vector<UnreadableZone> unreadable;
};

}  // namespace quillet::catalogue
