/*
 * Simulated time is a plain counter, and scheduled work runs inside advance, on the caller's
 * stack.
 */
#include "app/Quillet/shell/manual_clock_fixture.hpp"

#include <algorithm>

namespace quillet::app::testing {

void ManualClock::after(std::chrono::milliseconds pause, std::function<void()> work) {
    pauses_.push_back(pause);
    pending_.push_back({now_ + pause, std::move(work)});
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    for (;;) {
        auto next = std::ranges::min_element(pending_, {}, &Pending::due);
        if (next == pending_.end() || next->due > until) break;
        now_ = next->due;
        // Work is taken out and erased before it runs, since it may call after() and grow
        // pending_.
        auto work = std::move(next->work);
        pending_.erase(next);
        work();
    }
    now_ = until;
}

}  // namespace quillet::app::testing
