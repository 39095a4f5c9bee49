/*
 * Formats a bit depth and a sample rate as a label, with a decimal where the rate is no whole kHz.
 */
#include "server/catalogue/quality.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quillet::catalogue::admin {

std::string quality(std::int64_t bits, std::int64_t rate) {
    const double khz = static_cast<double>(rate) / 1000.0;
    if (khz == std::round(khz)) return fmt::format("{}/{}", bits, static_cast<std::int64_t>(khz));
    return fmt::format("{}/{:.1f}", bits, khz);
}

}  // namespace quillet::catalogue::admin
