#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/PlaybackKit/output/clock.hpp"

namespace quillet::playback::testing {

// A clock that moves only when told: `advance` or a `sleepFor` of the code under test moves it
// at once and then calls the listeners (a fake audio system renders what became due).
class ManualClock final : public Clock {
  public:
    TimePoint now() override;
    void sleepFor(Duration duration) override { advance(duration); }
    void advance(Duration duration);
    void onAdvance(std::function<void()> listener);

  private:
    std::mutex mutex_;
    TimePoint now_{};
    std::vector<std::function<void()>> listeners_;
};

}  // namespace quillet::playback::testing
