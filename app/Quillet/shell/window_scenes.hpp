#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace quillet::app {

// One open window of a scene, as the scenes see it. Destroying it closes the window.
class SceneWindow {
  public:
    virtual ~SceneWindow() = default;
    // Shows the window (again), raises it and gives it the focus.
    virtual void show() = 0;
    // The scenes end (the app quits): destroying the window after this deletes it at once
    // rather than on the event loop, which may run no more, so that it never outlives the
    // models it shows.
    virtual void endWithScenes() {}
};

// The app's window scenes by name: "main", the full window, and "mini", the mini player. At most
// one window per scene is open. The scenes make their windows through the factory given and
// learn through the callback handed to it when the user closed one.
//
// Switching opens the target window first and closes the other one second, so that the app
// always keeps a window on screen and does not quit on the way from one to the other. The windows
// open when the scenes are destroyed go with them, at once: the owner destroys the scenes before
// the models the windows show.
// Main thread only.
class WindowScenes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes its window scenes.")

  public:
    static constexpr const char* kMain = "main";
    static constexpr const char* kMini = "mini";

    // Makes the window of `scene`, not shown yet; calls `closed` (later, on the main thread is
    // fine) when the user closed it. None for a scene it does not know.
    using Factory = std::function<std::unique_ptr<SceneWindow>(const QString& scene,
                                                               std::function<void()> closed)>;

    explicit WindowScenes(Factory factory, QObject* parent = nullptr);
    ~WindowScenes() override;

    // Shows the window of `scene`, making it when the scene has none open.
    Q_INVOKABLE void open(const QString& scene);
    // Closes the window of `scene`; nothing when none is open.
    Q_INVOKABLE void dismiss(const QString& scene);
    // Opens `scene` ("main" or "mini"), then closes the other one of the two; closes nothing
    // when the window of `scene` could not be made.
    Q_INVOKABLE void switchTo(const QString& scene);
    Q_INVOKABLE bool isOpen(const QString& scene) const;

  signals:
    // A scene's window was opened or closed.
    void scenesChanged();

  private:
    void closedByUser(const QString& scene, const SceneWindow* window);

    Factory factory_;
    std::map<QString, std::unique_ptr<SceneWindow>> windows_;
};

// A Qt Quick window as a scene's window. It reports the user's close once the window has gone
// from the screen. Destroying it closes the window, and deletes it when it is `owned`; a window
// it does not own keeps its place and size for its next showing.
class QuickSceneWindow : public SceneWindow {
  public:
    QuickSceneWindow(QQuickWindow* window, std::function<void()> closed, bool owned);
    ~QuickSceneWindow() override;
    QuickSceneWindow(const QuickSceneWindow&) = delete;
    QuickSceneWindow& operator=(const QuickSceneWindow&) = delete;

    void show() override;
    void endWithScenes() override;

  private:
    QPointer<QQuickWindow> window_;
    bool owned_;
    bool atOnce_ = false;
    QMetaObject::Connection hidden_;
};

// A scene's window as a QML file whose root is a Window, and the properties set on each window
// made from it.
struct QmlScene {
    QUrl file;
    QVariantMap properties;
};

// A factory that makes each scene's window from its QML file. The window is closed and deleted
// with its `SceneWindow`.
WindowScenes::Factory qmlSceneFactory(QQmlEngine& engine, std::map<QString, QmlScene> scenes);

}  // namespace quillet::app
