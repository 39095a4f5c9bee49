#pragma once

#include <chrono>
#include <functional>
#include <memory>

// One-shot timers behind an interface, so that the link's time limits and reconnection delays
// can run on a manual clock in tests.
namespace quillet::kit {

// A restartable one-shot timer. Its callback runs on the thread that made it, never after the
// timer is destroyed.
class Timer {
  public:
    virtual ~Timer() = default;
    // Starts the timer, or starts it again from now when it runs.
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
};

class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> make(std::function<void()> onTimeout) = 0;
};

// Timers on the Qt event loop of the calling thread.
std::shared_ptr<TimerFactory> eventLoopTimers();

}  // namespace quillet::kit
