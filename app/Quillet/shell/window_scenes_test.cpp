// The window scenes with a recording factory, then with real QML windows off screen.
#include "app/Quillet/shell/window_scenes.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;

// What the recording factory's windows did, in order: "make mini", "show mini", "close main".
struct SceneLog {
    // In call order across both scenes, so one comparison checks what happened and in which
    // sequence.
    std::vector<std::string> events;
    // The latest `closed` callback for each scene. Making a scene's window again overwrites its
    // entry, and a callback stays here after its window has gone.
    std::map<QString, std::function<void()>> closers;
};

// Logs "close" from its destructor, so the log shows the moment the scenes let go of a window, not
// just that they did.
class RecordingWindow : public SceneWindow {
  public:
    RecordingWindow(SceneLog& log, QString scene) : log_(log), scene_(std::move(scene)) {}
    ~RecordingWindow() override { log_.events.push_back("close " + scene_.toStdString()); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;
    void show() override { log_.events.push_back("show " + scene_.toStdString()); }

  private:
    SceneLog& log_;
    QString scene_;
};

class WindowScenesTest : public ::testing::Test {
  protected:
    // The lambda keeps `this` and reads `failing_` on each call, so a test can make a scene fail
    // long after `scenes_` was built.
    WindowScenes::Factory factory() {
        return [this](const QString& scene,
                      std::function<void()> closed) -> std::unique_ptr<SceneWindow> {
            // Both refusals return before anything is logged or stored, so "make" stands in the
            // log only for a window that was really made.
            if (scene != "main" && scene != "mini") return nullptr;
            if (scene == failing_) return nullptr;
            log_.events.push_back("make " + scene.toStdString());
            log_.closers[scene] = std::move(closed);
            return std::make_unique<RecordingWindow>(log_, scene);
        };
    }

    using Events = std::vector<std::string>;
    // Must stay declared before `scenes_`: members are destroyed in reverse order, and windows
    // still open at the end of a test write their "close" into this log.
    SceneLog log_;
    // The scene whose window cannot be made.
    QString failing_;
    WindowScenes scenes_{factory()};
};

TEST_F(WindowScenesTest, SwitchingOpensTheTargetFirstAndClosesTheOtherSecond) {
    scenes_.open("main");
    // Drops "make main" and "show main", so that the comparison below sees the switch alone.
    log_.events.clear();

    scenes_.switchTo("mini");
    EXPECT_EQ(log_.events, (Events{"make mini", "show mini", "close main"}));
    EXPECT_TRUE(scenes_.isOpen("mini"));
    EXPECT_FALSE(scenes_.isOpen("main"));

    log_.events.clear();
    scenes_.switchTo("main");
    EXPECT_EQ(log_.events, (Events{"make main", "show main", "close mini"}));
    EXPECT_TRUE(scenes_.isOpen("main"));
    EXPECT_FALSE(scenes_.isOpen("mini"));
}

TEST_F(WindowScenesTest, SwitchingToAnOpenWindowKeepsItAndClosesOnlyWhatIsOpen) {
    // Both open: switching to the mini player keeps its window (only shown again).
    scenes_.open("main");
    scenes_.open("mini");
    log_.events.clear();
    scenes_.switchTo("mini");
    // No "make mini" here: the window already open was reused, since a new one would have logged
    // it.
    EXPECT_EQ(log_.events, (Events{"show mini", "close main"}));

    // Only the main window open: switching to it closes nothing.
    scenes_.switchTo("main");
    scenes_.dismiss("mini");
    log_.events.clear();
    scenes_.switchTo("main");
    // With the mini window already gone there is no "close" entry, and "show main" without "make
    // main" means that the same window was kept.
    EXPECT_EQ(log_.events, (Events{"show main"}));
    EXPECT_TRUE(scenes_.isOpen("main"));
}

TEST_F(WindowScenesTest, AWindowTheUserClosedIsForgottenAndMadeAnewOnTheNextOpen) {
    scenes_.open("mini");
    int changes = 0;
    // Connected after the window was opened, so the count below covers the close alone.
    QObject::connect(&scenes_, &WindowScenes::scenesChanged, [&] { ++changes; });

    // Plays the user's close by calling what the factory was handed. The events are then
    // processed, so that a removal put on the event loop is done before the checks.
    log_.closers.at("mini")();
    QCoreApplication::processEvents();
    EXPECT_FALSE(scenes_.isOpen("mini"));
    EXPECT_EQ(changes, 1);

    // A late report for the window already gone leaves the new one open.
    auto stale = log_.closers.at("mini");
    // The old callback has to be copied before this call, because making the new window replaces
    // the "mini" entry in `closers`.
    scenes_.open("mini");
    stale();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scenes_.isOpen("mini"));
    // Had the stale report closed the new window, "close mini" would be the last entry.
    EXPECT_EQ(log_.events.back(), "show mini");
}

TEST_F(WindowScenesTest, AWindowThatCannotBeMadeLeavesTheOtherOpen) {
    scenes_.open("main");
    failing_ = "mini";
    log_.events.clear();
    scenes_.switchTo("mini");
    // Empty means that the main window was neither closed nor shown again, and no "make mini" was
    // logged.
    EXPECT_TRUE(log_.events.empty());
    EXPECT_TRUE(scenes_.isOpen("main"));
}

TEST_F(WindowScenesTest, AnUnknownSceneOpensNothing) {
    scenes_.open("settings");
    EXPECT_FALSE(scenes_.isOpen("settings"));
    scenes_.dismiss("settings");
    EXPECT_TRUE(log_.events.empty());
}

// Real windows made from QML files.
class QmlScenesTest : public ::testing::Test {
  protected:
    QmlScenesTest() {
        write("main.qml", "import QtQuick\nWindow { title: \"Full \" + label }\n");
        write("mini.qml", "import QtQuick\nWindow { title: \"Mini \" + label }\n");
    }

    // Adds a required `label` to the root window, so the file loads only when the factory sets
    // that property while making the window. With "A" for the label, the title "Full " + label
    // becomes "Full A".
    void write(const QString& name, QByteArray text) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.replace("Window {", "Window { required property string label;"));
    }

    // Looks at visible windows only: a closed window may stay in Qt's list until the event loop
    // deletes it, and must not count as open.
    QQuickWindow* window(const QString& title) const {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->title() == title && window->isVisible())
                return qobject_cast<QQuickWindow*>(window);
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    QQmlEngine engine_;
};

TEST_F(QmlScenesTest, ScenesShowTheirFilesWindowsAndForgetAWindowTheUserClosed) {
    // The scenes are local to the test, so they and their windows go before the fixture's engine
    // and directory.
    WindowScenes scenes(qmlSceneFactory(
        engine_, {{"main", {QUrl::fromLocalFile(dir_.filePath("main.qml")), {{"label", "A"}}}},
                  {"mini", {QUrl::fromLocalFile(dir_.filePath("mini.qml")), {{"label", "A"}}}}}));
    scenes.open("main");
    ASSERT_NE(window("Full A"), nullptr);

    scenes.switchTo("mini");
    ASSERT_NE(window("Mini A"), nullptr);
    // No events are processed after the switch, so the old window has to be off the screen by the
    // time `switchTo` returns.
    EXPECT_EQ(window("Full A"), nullptr);

    window("Mini A")->close();
    // Waits instead of checking at once, as the report of the close may need turns of the event
    // loop to reach the scenes.
    EXPECT_TRUE(waitUntil([&] { return !scenes.isOpen("mini"); }, std::chrono::seconds(30)));
    EXPECT_EQ(window("Mini A"), nullptr);
}

}  // namespace
}  // namespace quillet::app
