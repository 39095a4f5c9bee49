// The app's scenes with the real mini player window, off screen: the shortcuts switch between
// the kept main window and a mini player window made anew, and the app ends with the mini
// player shown without a word.
#include "app/Quillet/shell/app_scenes.hpp"

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/Quillet/player/mini_player_fixture.hpp"
#include "app/Quillet/shell/app_settings.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace quillet::app {
namespace {

QQuickWindow* shownWindow(const QString& title) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() == title && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

// The messages logged while it lives.
class MessageLog {
  public:
    MessageLog() {
        messages().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages() << text; });
    }
    ~MessageLog() { qInstallMessageHandler(previous_); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    static QStringList& messages() {
        static QStringList logged;
        return logged;
    }

  private:
    QtMessageHandler previous_ = nullptr;
};

TEST(AppScenesTest, TheShortcutsSwitchBetweenTheKeptMainWindowAndANewMiniPlayer) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent mainComponent(&engine);
    mainComponent.setData("import QtQuick\nWindow { title: \"Main\"; width: 300; height: 200 }",
                          QUrl());
    std::unique_ptr<QQuickWindow> main(qobject_cast<QQuickWindow*>(mainComponent.create()));
    ASSERT_NE(main, nullptr);
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.json"));
    testing::FakeMiniPlayerSource source;
    auto owned = std::make_unique<MiniPlayerModel>(source, settings.store());
    MiniPlayerModel& player = *owned;

    auto scenes = appWindowScenes(engine, *main, player);
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 30000));

    QTest::keyClick(main.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(scenes->isOpen("mini"));
    EXPECT_FALSE(main->isVisible());
    QQuickWindow* mini = shownWindow("Mini Player");
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->width(), 320);
    EXPECT_FALSE(mini->flags().testFlag(Qt::WindowStaysOnTopHint));

    ASSERT_TRUE(QTest::qWaitForWindowActive(mini, 30000));
    QTest::keyClick(mini, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(scenes->isOpen("mini"));
    EXPECT_TRUE(QTest::qWaitFor([] { return shownWindow("Mini Player") == nullptr; }, 30000));

    // With "miniOnTop" stored, the next mini window floats from its first update on.
    player.toggleOnTop();
    scenes->switchTo("mini");
    mini = shownWindow("Mini Player");
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return mini->flags().testFlag(Qt::WindowStaysOnTopHint); }, 30000));

    // The app ends here, with no event loop running any more: the scenes go first, then the
    // model the mini player showed. Its window went with the scenes and reads no model.
    const MessageLog log;
    scenes.reset();
    owned.reset();
    EXPECT_EQ(MessageLog::messages().join('\n').toStdString(), "");
}

}  // namespace
}  // namespace quillet::app
