#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quillet::host {

// A moment on the local wall clock.
struct LocalTime {
    std::int64_t seconds_of_day = 0;  // 0 .. 86399
    std::chrono::nanoseconds fraction{0};
};

// Now in the local time zone.
LocalTime local_now();
// Today's local date as "%Y%m%d" ("20261215").
std::string local_date_stamp();

// The wait from `now` until the next local hour:00. An hour of 24 or more counts as midnight; at or
// past the hour (whole seconds compared) it is tomorrow's. The wall clock is used as it is, so
// across a daylight-saving change the wait is off by the change.
std::chrono::nanoseconds until_hour(int hour, LocalTime now);

}  // namespace quillet::host
