/*
 * Swaps a live app's main window for its mini player and back, with settings kept in a temporary
 * folder. The scenes are made on the first show and reused after that; the window pointer, set
 * once an exposed window is found, tells closing whether there is anything to wait for.
 */
#include "app/Quillet/shell/live_mini_player_fixture.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QTest>

#include "app/Quillet/shell/app_scenes.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app::testing {

LiveMiniPlayer::LiveMiniPlayer(LiveApp& app)
    : app_(app), settings_(dir_.filePath("settings.json")), mini_(app.model(), settings_.store()) {
    // A toggle, so it runs only when the queue is hidden.
    if (!mini_.showQueue()) mini_.toggleShowQueue();
}

LiveMiniPlayer::~LiveMiniPlayer() {
    close();
}

bool LiveMiniPlayer::show(int rows) {
    if (scenes_ == nullptr) {
        QQmlEngine* engine = qmlEngine(&app_.window());
        if (engine == nullptr) return false;
        scenes_ = appWindowScenes(*engine, app_.window(), mini_);
    }
    scenes_->switchTo(QString::fromLatin1(WindowScenes::kMini));
    return waitUntil([&] {
        for (QWindow* shown : QGuiApplication::topLevelWindows())
            if (shown->title() == "Mini Player" && shown->isExposed())
                window_ = qobject_cast<QQuickWindow*>(shown);
        return window_ != nullptr && mini_.queueRows()->rowCount() == rows;
    });
}

bool LiveMiniPlayer::close() {
    if (window_ == nullptr) return true;
    // Taken before the switch, since it turns null by itself when the window is deleted.
    const QPointer<QQuickWindow> shown(window_);
    window_ = nullptr;
    scenes_->switchTo(QString::fromLatin1(WindowScenes::kMain));
    // qWaitFor runs the event loop with its deletions.
    return QTest::qWaitFor([&] { return app_.window().isExposed() && shown.isNull(); }, 30000);
}

}  // namespace quillet::app::testing
