// Runs the QML test cases of the window commands, the window level and the mini player. The test
// cases reach the recording window scenes through the singleton `Harness` of the module MiniTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/Quillet/window_scenes.hpp"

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

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillet::app::WindowScenes* scenes READ scenes CONSTANT)
    Q_PROPERTY(QStringList sceneLog READ sceneLog)

  public:
    app::WindowScenes* scenes() { return &scenes_; }
    QStringList sceneLog() const { return sceneLog_; }
    Q_INVOKABLE void clearSceneLog() { sceneLog_.clear(); }

  private:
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
