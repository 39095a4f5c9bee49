#pragma once

#include <chrono>
#include <cstdint>

namespace quillet::catalogue::db {

// Whole seconds from the Unix epoch to `time`; 0 for a time before the epoch.
inline std::int64_t seconds_since_epoch(std::chrono::system_clock::time_point time) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace quillet::catalogue::db
