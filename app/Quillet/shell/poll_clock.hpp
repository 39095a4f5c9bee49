#pragma once

#include <chrono>
#include <functional>

namespace quillet::app {

// Runs work after a pause, on the main thread. Tests drive a manual clock instead.
class PollClock {
  public:
    virtual ~PollClock() = default;
    // Calls `work` once `pause` has passed. Whoever may be gone by then guards the work itself.
    virtual void after(std::chrono::milliseconds pause, std::function<void()> work) = 0;
};

// The event loop's precise timers.
class EventLoopClock final : public PollClock {
  public:
    void after(std::chrono::milliseconds pause, std::function<void()> work) override;
};

}  // namespace quillet::app
