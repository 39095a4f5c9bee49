/*
 * Provides real blocking sleeps and one process-wide clock, built on first use.
 */
#include "app/PlaybackKit/output/clock.hpp"

#include <thread>

namespace quillet::playback {

void SystemClock::sleepFor(Duration duration) {
    std::this_thread::sleep_for(duration);
}

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace quillet::playback
