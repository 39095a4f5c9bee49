#pragma once

#include <compare>
#include <cstdint>

// Small deterministic numbers shared by every ranking of the recommendations.
namespace quillet::recommendations {

// A factor from 0.96 up to 1.03992 drawn from the id `x` and the seed `s` (64-bit arithmetic
// that wraps around): the same pair always gives the same factor.
double jitter(std::int64_t x, std::int64_t s);

// The weight of a play made at `played_at` seen at `now`: halves every 30 days; a play at or
// after `now` weighs 1.
double decay(std::int64_t now, std::int64_t played_at);

// Whole days since the Unix epoch; the seed of the daily choices.
inline std::int64_t day_of(std::int64_t now) {
    return now / 86400;
}

// Descending by the IEEE 754 total order (NaN included), for ranking scores.
inline bool ranks_above(double a, double b) {
    return std::strong_order(a, b) == std::strong_ordering::greater;
}
inline bool ranks_equal(double a, double b) {
    return std::strong_order(a, b) == std::strong_ordering::equal;
}

}  // namespace quillet::recommendations
