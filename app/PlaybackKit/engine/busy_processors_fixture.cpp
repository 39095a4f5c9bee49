/*
 * Each thread spins on an empty loop from construction until the destructor sets the shared flag
 * and joins them all.
 */
#include "app/PlaybackKit/engine/busy_processors_fixture.hpp"

#include <sched.h>

#include <algorithm>

namespace quillet::playback::testing {

BusyProcessors::BusyProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the affinity call fails, one processor is assumed and two threads spin; with 4 allowed,
    // eight do.
    const int processors =
        ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    const int count = 2 * std::max(1, processors);
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
}

BusyProcessors::~BusyProcessors() {
    stop_ = true;
    for (auto& thread : threads_)
        thread.join();
}

}  // namespace quillet::playback::testing
