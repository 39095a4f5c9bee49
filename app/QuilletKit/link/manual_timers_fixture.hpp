#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/QuilletKit/link/timers.hpp"

// Test support: timers on a manual clock that only moves when the test says so.
namespace quillet::kit::testing {

class ManualTimers final : public TimerFactory {
  public:
    std::unique_ptr<Timer> make(std::function<void()> onTimeout) override;

    // Moves the clock forward, firing in order every timer whose deadline is reached.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }

    // Delays of the timers that run now, in the order they were made.
    std::vector<std::chrono::milliseconds> runningDelays() const;
    // How often any timer was started (restarts included).
    int starts() const { return starts_; }

  private:
    struct Entry {
        std::function<void()> callback;
        bool running = false;
        std::chrono::milliseconds deadline{};
        std::chrono::milliseconds delay{};
    };
    class ManualTimer;

    std::chrono::milliseconds now_{};
    int starts_ = 0;
    std::vector<std::weak_ptr<Entry>> entries_;
};

}  // namespace quillet::kit::testing
