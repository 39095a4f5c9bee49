#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "app/Quillet/shell/poll_clock.hpp"

namespace quillet::app::testing {

// A clock that moves only when the test says so.
class ManualClock final : public PollClock {
  public:
    void after(std::chrono::milliseconds pause, std::function<void()> work) override;
    // Moves the time on, running the work that falls due, in order.
    void advance(std::chrono::milliseconds by);
    // Every pause asked for so far.
    const std::vector<std::chrono::milliseconds>& pauses() const { return pauses_; }
    bool idle() const { return pending_.empty(); }

  private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Pending> pending_;
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace quillet::app::testing
