// Runs the QML test cases of the window commands, the window level and the mini player. The test
// cases reach the recording window scenes through the singleton `Harness` of the module MiniTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>

#include <QTemporaryDir>

#include "app/Quillet/player/mini_player_fixture.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/window_scenes.hpp"
#include "app/QuilletKit/types/json_value.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

// A scene window that only records what happens to it.
class RecordedWindow : public app::SceneWindow {
  public:
    RecordedWindow(QStringList& log, QString scene) : log_(log), scene_(std::move(scene)) {}
    ~RecordedWindow() override { log_ << "close " + scene_; }
    RecordedWindow(const RecordedWindow&) = delete;
    RecordedWindow& operator=(const RecordedWindow&) = delete;
    void show() override { log_ << "show " + scene_; }

  private:
    QStringList& log_;
    QString scene_;
};

// The recording window scenes, and a mini player on a fake source with its own settings file.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillet::app::WindowScenes* scenes READ scenes CONSTANT)
    Q_PROPERTY(QStringList sceneLog READ sceneLog)
    Q_PROPERTY(quillet::app::MiniPlayerModel* player READ player CONSTANT)
    Q_PROPERTY(QStringList commands READ commands)

  public:
    app::WindowScenes* scenes() { return &scenes_; }
    QStringList sceneLog() const { return sceneLog_; }
    Q_INVOKABLE void clearSceneLog() { sceneLog_.clear(); }

    app::MiniPlayerModel* player() { return &player_; }
    // The commands sent, each as its JSON text.
    QStringList commands() const {
        QStringList sent;
        for (const auto& command : source_.commands)
            sent << QString::fromStdString(kit::to_json_text(kit::JsonValue(command.fields())));
        return sent;
    }

    // A fresh start: no zone, no queue, nothing sent, the options at their defaults.
    Q_INVOKABLE void reset() {
        source_.zoneValue.reset();
        source_.queueValue.reset();
        source_.playingValue = false;
        source_.positionValue = 0;
        source_.commands.clear();
        settings_.store().clear();
        source_.changed();
        if (!player_.showQueue()) player_.toggleShowQueue();
        if (player_.onTop()) player_.toggleOnTop();
    }
    // The zone plays the track with this id (none for a negative id) in a queue of this length.
    Q_INVOKABLE void setZone(qint64 trackId, qint64 durationMs, qint64 queueLength, bool playing) {
        source_.zoneValue = app::testing::miniZone(
            trackId < 0 ? std::nullopt
                        : std::optional(app::testing::miniTrack(trackId, durationMs)),
            queueLength);
        source_.playingValue = playing;
        source_.changed();
    }
    // A queue with items at these positions, the current one at `current` (none when negative).
    Q_INVOKABLE void setQueue(const QList<qint64>& positions, qint64 current) {
        source_.queueValue =
            app::testing::miniQueue({positions.begin(), positions.end()},
                                    current < 0 ? std::nullopt : std::optional(current));
        source_.changed();
    }
    Q_INVOKABLE void setPosition(qint64 positionMs) {
        source_.positionValue = positionMs;
        player_.tick();
    }

  private:
    QTemporaryDir dir_;
    app::AppSettings settings_{dir_.filePath("settings.json")};
    app::testing::FakeMiniPlayerSource source_;
    app::MiniPlayerModel player_{source_, settings_.store()};
    QStringList sceneLog_;
    app::WindowScenes scenes_{[this](const QString& scene, std::function<void()>) {
        return std::make_unique<RecordedWindow>(sceneLog_, scene);
    }};
};

// Registers the one harness for the engine of the test run.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonInstance("MiniTest", 1, 0, "Harness", &harness_);
    }

  private:
    Harness harness_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_mini, Setup)

#include "mini_qml_test_main.moc"
