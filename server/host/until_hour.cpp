/*
 * Reads the system clock as local seconds of the day plus a fraction, and subtracts both from a
 * target hour to get a wait; the date stamp uses the same local conversion.
 */
#include "server/host/until_hour.hpp"

#include <ctime>

namespace quillet::host {

namespace {

std::tm local_tm(std::time_t when) {
    std::tm out{};
    ::localtime_r(&when, &out);
    return out;
}

}  // namespace

LocalTime local_now() {
    const auto now = std::chrono::system_clock::now();
    const auto since_epoch = now.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const std::tm tm = local_tm(static_cast<std::time_t>(whole.count()));
    return {tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec,
            std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole)};
}

std::string local_date_stamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return std::string(text, n);
}

std::chrono::nanoseconds until_hour(int hour, LocalTime now) {
    using namespace std::chrono;
    std::int64_t target = hour >= 24 || hour < 0 ? 0 : std::int64_t{hour} * 3600;
    // For hour 3, 02:59:59.250 gives 10800 - 10799 s less 250 ms, so 750 ms. At 03:00:00.500 a day
    // is added first, or the fraction would make the wait negative.
    if (now.seconds_of_day >= target) target += 86400;
    const nanoseconds wait = seconds(target - now.seconds_of_day) - now.fraction;
    return wait < nanoseconds(0) ? nanoseconds(hours(1)) : wait;
}

}  // namespace quillet::host
