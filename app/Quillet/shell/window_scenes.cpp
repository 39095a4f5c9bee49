#include "app/Quillet/shell/window_scenes.hpp"

#include <utility>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRect>

namespace quillet::app {

WindowScenes::WindowScenes(Factory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

WindowScenes::~WindowScenes() {
    for (auto& [scene, window] : windows_)
        window->endWithScenes();
}

void WindowScenes::open(const QString& scene) {
    auto found = windows_.find(scene);
    if (found == windows_.end()) {
        // The callback may come after the window was closed and another one made: it removes
        // only the window it was made for.
        std::shared_ptr<const SceneWindow*> made = std::make_shared<const SceneWindow*>(nullptr);
        auto window = factory_(scene, [this, self = QPointer<WindowScenes>(this), scene, made] {
            if (self == nullptr) return;
            // Queued: the window may be the one calling, from inside its own close event.
            QMetaObject::invokeMethod(
                this, [this, scene, window = *made] { closedByUser(scene, window); },
                Qt::QueuedConnection);
        });
        if (window == nullptr) return;
        *made = window.get();
        found = windows_.emplace(scene, std::move(window)).first;
        emit scenesChanged();
    }
    found->second->show();
}

void WindowScenes::dismiss(const QString& scene) {
    auto found = windows_.find(scene);
    if (found == windows_.end()) return;
    // Out of the table before it closes, so that nothing it does while closing finds it again.
    std::unique_ptr<SceneWindow> window = std::move(found->second);
    windows_.erase(found);
    window.reset();
    emit scenesChanged();
}

void WindowScenes::switchTo(const QString& scene) {
    const QString other =
        scene == QLatin1String(kMini) ? QString::fromLatin1(kMain) : QString::fromLatin1(kMini);
    // A window that could not be made closes nothing: the app keeps the one it shows.
    open(scene);
    if (isOpen(scene)) dismiss(other);
}

bool WindowScenes::isOpen(const QString& scene) const {
    return windows_.contains(scene);
}

void WindowScenes::closedByUser(const QString& scene, const SceneWindow* window) {
    auto found = windows_.find(scene);
    if (found == windows_.end() || found->second.get() != window) return;
    dismiss(scene);
}

QuickSceneWindow::QuickSceneWindow(QQuickWindow* window, std::function<void()> closed, bool owned)
    : window_(window), owned_(owned) {
    hidden_ = QObject::connect(window, &QWindow::visibleChanged, window,
                               [closed = std::move(closed)](bool visible) {
                                   if (!visible) closed();
                               });
}

QuickSceneWindow::~QuickSceneWindow() {
    QObject::disconnect(hidden_);
    if (window_ == nullptr) return;
    // Closing ends the window on screen; shown again it is placed anew (centred by Qt, or
    // wherever the window manager likes) unless its place was set. A kept window comes back
    // where the user left it, at the size it had.
    const QRect place = window_->geometry();
    window_->close();
    if (!owned_)
        window_->setGeometry(place);
    else if (atOnce_)
        delete window_.data();
    else
        // Later: the window may be the one asking, from a handler of one of its controls.
        window_->deleteLater();
}

void QuickSceneWindow::endWithScenes() {
    atOnce_ = true;
}

void QuickSceneWindow::show() {
    if (window_ == nullptr) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

WindowScenes::Factory qmlSceneFactory(QQmlEngine& engine, std::map<QString, QmlScene> scenes) {
    return [&engine, scenes = std::move(scenes)](
               const QString& scene, std::function<void()> closed) -> std::unique_ptr<SceneWindow> {
        const auto found = scenes.find(scene);
        if (found == scenes.end()) return nullptr;
        QQmlComponent component(&engine, found->second.file);
        QObject* made = component.createWithInitialProperties(found->second.properties);
        if (made == nullptr) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* window = qobject_cast<QQuickWindow*>(made);
        if (window == nullptr) {
            delete made;
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
        return std::make_unique<QuickSceneWindow>(window, std::move(closed), true);
    };
}

}  // namespace quillet::app
