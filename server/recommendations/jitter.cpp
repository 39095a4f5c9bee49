/*
 * Turns ids and timestamps into small ranking multipliers by pure arithmetic with no stored state,
 * so a ranking can be repeated exactly.
 */
#include "server/recommendations/jitter.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::recommendations {

double jitter(std::int64_t x, std::int64_t s) {
    std::uint64_t h = (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
                      (static_cast<std::uint64_t>(s) * 0xC2B2AE3D27D4EB4FULL);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    const auto r = static_cast<double>(h % 1000);
    // A remainder of 750 gives 0.25 * 0.08 + 1.0 = 1.02.
    return (r / 1000.0 - 0.5) * 0.08 + 1.0;
}

double decay(std::int64_t now, std::int64_t played_at) {
    // Subtracted in unsigned arithmetic so that extreme stamps cannot overflow.
    const std::int64_t age_seconds =
        played_at >= now ? 0
                         : static_cast<std::int64_t>(static_cast<std::uint64_t>(now) -
                                                     static_cast<std::uint64_t>(played_at));
    // A gap too wide for a signed 64-bit count turns negative in the cast above and is clamped to
    // 0.
    const double days = static_cast<double>(std::max<std::int64_t>(age_seconds, 0)) / 86400.0;
    return std::exp2(-days / 30.0);
}

}  // namespace quillet::recommendations
