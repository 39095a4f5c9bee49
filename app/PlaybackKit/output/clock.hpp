#pragma once

#include <chrono>

namespace quillet::playback {

// Time as the audio layer sees it: the polls of device control and the drain wait through it, so
// tests can run them on a manual clock.
class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(Duration duration) = 0;
};

// The steady clock and real sleeps; stateless, shared by every caller.
class SystemClock final : public Clock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(Duration duration) override;
};

SystemClock& systemClock();

}  // namespace quillet::playback
