#pragma once

#include <memory>

#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/player/signal_path_view_model.hpp"
#include "app/Quillet/shell/window_scenes.hpp"

class QQmlEngine;
class QQuickWindow;

namespace quillet::app {

// The app's two scenes. "main" is the main window the app made and keeps: switching away hides
// it, switching back shows it again. "mini" windows are made from MiniPlayerWindow.qml for
// `player` and deleted when closed; their signal badge opens `signalPath` (none: the badge opens
// nothing). Both windows answer the switch commands' shortcuts. `engine`, `mainWindow`, `player`
// and `signalPath` outlive the scenes.
std::unique_ptr<WindowScenes> appWindowScenes(QQmlEngine& engine, QQuickWindow& mainWindow,
                                              MiniPlayerModel& player,
                                              SignalPathViewModel* signalPath = nullptr);

}  // namespace quillet::app
