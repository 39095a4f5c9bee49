#pragma once

#include <functional>
#include <vector>

#include "app/Quillet/shell/now_playing_display.hpp"

namespace quillet::app::testing {

// A now-playing display that keeps what it was told to show; the test presses its remote
// commands through `press`.
class FakeNowPlaying final : public NowPlayingDisplay {
  public:
    void show(const NowPlayingState& state) override { shown.push_back(state); }
    void onCommand(std::function<void(const kit::ZoneCommand&)> handler) override {
        handler_ = std::move(handler);
    }
    // False when no handler is set.
    bool press(const kit::ZoneCommand& command);

    std::vector<NowPlayingState> shown;

  private:
    std::function<void(const kit::ZoneCommand&)> handler_;
};

}  // namespace quillet::app::testing
