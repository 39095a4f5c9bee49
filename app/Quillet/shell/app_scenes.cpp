#include "app/Quillet/shell/app_scenes.hpp"

#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quillet::app {

std::unique_ptr<WindowScenes> appWindowScenes(QQmlEngine& engine, QQuickWindow& mainWindow,
                                              MiniPlayerModel& player,
                                              SignalPathViewModel* signalPath) {
    // The factory needs the scenes it belongs to, which are made with the factory: it reads
    // them through this slot, filled right after.
    auto self = std::make_shared<WindowScenes*>(nullptr);
    auto scenes = std::make_unique<WindowScenes>(
        [&engine, &mainWindow, &player, signalPath, self](
            const QString& scene, std::function<void()> closed) -> std::unique_ptr<SceneWindow> {
            if (scene == QLatin1String(WindowScenes::kMain))
                return std::make_unique<QuickSceneWindow>(&mainWindow, std::move(closed), false);
            const QVariantMap properties{
                {QStringLiteral("player"), QVariant::fromValue(&player)},
                {QStringLiteral("scenes"), QVariant::fromValue(*self)},
                {QStringLiteral("signalPath"), QVariant::fromValue(signalPath)}};
            return qmlSceneFactory(
                engine,
                {{QString::fromLatin1(WindowScenes::kMini),
                  {QUrl(QStringLiteral("qrc:/Quillet/MiniPlayerWindow.qml")), properties}}})(
                scene, std::move(closed));
        });
    *self = scenes.get();

    // The main window carries the switch commands too.
    QQmlComponent commands(&engine, QUrl(QStringLiteral("qrc:/Quillet/MiniPlayerCommands.qml")));
    QObject* made = commands.createWithInitialProperties(
        {{QStringLiteral("scenes"), QVariant::fromValue(scenes.get())}});
    if (auto* item = qobject_cast<QQuickItem*>(made)) {
        item->setParent(mainWindow.contentItem());
        item->setParentItem(mainWindow.contentItem());
        // A main window with a menu bar shows them in its Window menu.
        if (mainWindow.metaObject()->indexOfProperty("switchCommands") >= 0)
            mainWindow.setProperty("switchCommands", QVariant::fromValue(item));
    } else {
        qWarning("%s", qPrintable(commands.errorString()));
        delete made;
    }
    // The main window is open from the start.
    scenes->open(QString::fromLatin1(WindowScenes::kMain));
    return scenes;
}

}  // namespace quillet::app
