/*
 * Measures work as the difference between two readings of the calling thread's processor time.
 */
#include "lib/vips/work_clock.hpp"

#include <time.h>

namespace quillet::vips {

namespace {

std::chrono::nanoseconds thread_time() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

WorkClock::WorkClock(std::chrono::nanoseconds allowance)
    : allowance_(allowance), start_(thread_time()) {}

const WorkClock& WorkClock::unlimited() {
    static const WorkClock clock;
    return clock;
}

bool WorkClock::over() const {
    // Returns before any reading, so the shared unlimited clock works on every thread, though its
    // start_ of 0 belongs to none.
    if (allowance_ == std::chrono::nanoseconds::max()) return false;
    return thread_time() - start_ > allowance_;
}

}  // namespace quillet::vips
