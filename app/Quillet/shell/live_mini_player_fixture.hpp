#pragma once

#include <memory>

#include <QQuickWindow>
#include <QTemporaryDir>

#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/window_scenes.hpp"

// Test support: the mini player of a live app in place of its main window, with its queue shown,
// as the app's command switches to it.
namespace quillet::app::testing {

class LiveMiniPlayer {
  public:
    explicit LiveMiniPlayer(LiveApp& app);
    ~LiveMiniPlayer();
    LiveMiniPlayer(const LiveMiniPlayer&) = delete;
    LiveMiniPlayer& operator=(const LiveMiniPlayer&) = delete;

    // Switches to the mini player; waits until its window shows `rows` queue rows. False when it
    // does not.
    bool show(int rows);
    // Switches back to the main window; waits until the mini player's window is gone (its window
    // goes later, on the event loop, before its model). False when it is not.
    bool close();

    QQuickWindow& window() { return *window_; }
    MiniPlayerModel& model() { return mini_; }

  private:
    LiveApp& app_;
    QTemporaryDir dir_;
    AppSettings settings_;
    MiniPlayerModel mini_;
    std::unique_ptr<WindowScenes> scenes_;
    QQuickWindow* window_ = nullptr;
};

}  // namespace quillet::app::testing
