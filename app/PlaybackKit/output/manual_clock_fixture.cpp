/*
 * Keeps a time that moves only when advance is called, which then runs the registered listeners on
 * the calling thread.
 */
#include "app/PlaybackKit/output/manual_clock_fixture.hpp"

#include <utility>

namespace quillet::playback::testing {

Clock::TimePoint ManualClock::now() {
    std::lock_guard guard(mutex_);
    return now_;
}

void ManualClock::advance(Duration duration) {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(mutex_);
        now_ += duration;
        // Copied so that the listeners run without mutex_ held: one that calls now() would
        // otherwise lock it twice.
        listeners = listeners_;
    }
    for (auto& listener : listeners)
        listener();
}

void ManualClock::onAdvance(std::function<void()> listener) {
    std::lock_guard guard(mutex_);
    listeners_.push_back(std::move(listener));
}

}  // namespace quillet::playback::testing
