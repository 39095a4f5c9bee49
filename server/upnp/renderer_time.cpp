/*
 * Turns millisecond positions into H:MM:SS text and back. Writing drops the part below a second
 * and reading keeps fractions, so 3723456 ms comes back as 3723000. Unreadable text becomes 0,
 * which a caller cannot tell from a real start position.
 */
#include "server/upnp/renderer_time.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace quillet::upnp {

namespace {

// A whole field as a decimal floating-point number, the way a strict number parser reads it.
bool parse_field(std::string_view field, double& out) {
    if (field.empty()) return false;
    // Bars what strtod would otherwise accept: leading blanks, hexadecimal, "inf" and "nan".
    for (const char c : field) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    const std::string text(field);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1-2" ends early and fails.
    return end == text.c_str() + text.size();
}

}  // namespace

std::string renderer_time(std::int64_t ms) {
    if (ms < 0) ms = 0;
    return fmt::format("{}:{:02}:{:02}", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60);
}

std::int64_t renderer_time_ms(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (fields.size() < 3) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    if (fields.size() < 3) return 0;
    double hours = 0, minutes = 0, seconds = 0;
    if (!parse_field(fields[0], hours) || !parse_field(fields[1], minutes) ||
        !parse_field(fields[2], seconds)) {
        return 0;
    }
    const double ms = (hours * 3600 + minutes * 60 + seconds) * 1000;
    // Huge fields become infinite, and "1e999:-1e999:0" adds opposite infinities into a NaN that
    // no range check would catch.
    if (std::isnan(ms)) return 0;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // As a double, max rounds up to 2^63, so equality must saturate too or the cast would
    // overflow.
    if (ms >= static_cast<double>(max)) return max;
    if (ms <= static_cast<double>(min)) return min;
    return static_cast<std::int64_t>(ms);
}

}  // namespace quillet::upnp
