/*
 * Hands the work to a single-shot Qt timer, which fires from the calling thread's event loop.
 */
#include "app/Quillet/shell/poll_clock.hpp"

#include <QTimer>

namespace quillet::app {

void EventLoopClock::after(std::chrono::milliseconds pause, std::function<void()> work) {
    QTimer::singleShot(pause, Qt::PreciseTimer, std::move(work));
}

}  // namespace quillet::app
