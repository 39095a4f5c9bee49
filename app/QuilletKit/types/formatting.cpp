/*
 * Builds playing times and quality texts piece by piece with `std::to_chars`, which ignores the
 * locale. Both `clock` overloads cut the duration to whole seconds and meet in `clock_of_seconds`;
 * `formatText` shares only the integer writer with them.
 */
#include "app/QuilletKit/types/formatting.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillet::kit {

namespace {

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// printf's "%02d": at least two characters, zero-padded.
void append_two_digits(std::string& out, std::int64_t value) {
    if (value >= 0 && value < 10) out += '0';
    append_integer(out, value);
}

std::string clock_of_seconds(std::int64_t s) {
    std::string out;
    // The leading number is never padded, the ones after it are: 3725 s gives "1", then 125 / 60 =
    // 2 as "02", then "05".
    if (s < 3600) {
        append_integer(out, (s % 3600) / 60);
    } else {
        append_integer(out, s / 3600);
        out += ':';
        append_two_digits(out, (s % 3600) / 60);
    }
    out += ':';
    append_two_digits(out, s % 60);
    return out;
}

}  // namespace

std::string clock(std::chrono::milliseconds duration) {
    return clock_of_seconds(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

std::string clock(double seconds) {
    if (!std::isfinite(seconds)) return clock_of_seconds(0);
    const double whole = std::trunc(seconds);
    constexpr double limit = 9.2e18;  // inside the int64 range
    // Casting a double outside the int64 range is undefined, so the clamp comes first. NaN would
    // pass through `std::clamp` unchanged, hence the earlier finite check.
    return clock_of_seconds(static_cast<std::int64_t>(std::clamp(whole, -limit, limit)));
}

std::string formatText(std::int64_t bits, std::int64_t rate) {
    const double k = static_cast<double>(rate) / 1000.0;
    const double rounded = std::round(k);  // halves away from zero
    std::string out;
    append_integer(out, bits);
    out += '/';
    // Compares the unrounded k, so 48000 gives "48" while 48001, whose k is 48.001, gives "48.0".
    if (k == rounded) {
        append_integer(out, static_cast<std::int64_t>(rounded));
    } else {
        char buffer[48];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, k, std::chars_format::fixed, 1);
        out.append(buffer, result.ptr);
    }
    return out;
}

}  // namespace quillet::kit
