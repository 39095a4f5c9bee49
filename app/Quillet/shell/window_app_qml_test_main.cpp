// Runs the window-level QML test cases: the real main window content (`MainView`) over a real app
// model, whose server is a local stub HTTP server and whose socket is a stub WebSocket server.
// The test cases reach both through the singleton `Harness` of the module AppWindowTest: they
// serve the server's replies as JSON, send zone states, and read the requests and zone commands
// that arrived.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QtPlugin>
#include <QtQuickTest>
#include <chrono>
#include <memory>

#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/player/player_views_fixture.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/main_thread_watchdog_fixture.hpp"
#include "app/Quillet/shell/main_window_model.hpp"
#include "app/Quillet/shell/window_scenes.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletUI/connection_counter_fixture.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillet::app::MainWindowModel* main READ main CONSTANT)
    Q_PROPERTY(quillet::app::AppModel* app READ app CONSTANT)
    Q_PROPERTY(QString ownId READ ownId CONSTANT)
    Q_PROPERTY(quillet::app::SettingsWindowModel* settings READ settings CONSTANT)
    Q_PROPERTY(quillet::app::WindowScenes* scenes READ scenes CONSTANT)
    Q_PROPERTY(QString base READ base CONSTANT)

  public:
    Harness() {
        connected_ = rig_.connect();
        main_ = std::make_unique<app::MainWindowModel>(rig_.model());
        settings_ = std::make_unique<app::SettingsWindowModel>(rig_.model());
    }
    ~Harness() override {
        watchdog_.reset();
        settings_.reset();
        main_.reset();
    }

    app::MainWindowModel* main() { return main_.get(); }
    app::AppModel* app() { return &rig_.model(); }
    QString ownId() const { return QString::fromStdString(rig_.ownId()); }
    // The settings window's model, over the same app model.
    app::SettingsWindowModel* settings() { return settings_.get(); }
    // Window scenes that make no window: the mini player's buttons ask them for nothing here.
    app::WindowScenes* scenes() { return &scenes_; }
    // The stub server's address, "http://127.0.0.1:<port>".
    QString base() const { return rig_.base(); }
    Q_INVOKABLE bool connected() const { return connected_; }

    // Answers `method` `path` (any query) with `status` and the body `json`.
    Q_INVOKABLE void serve(const QString& method, const QString& path, int status,
                           const QString& json) {
        kit::testing::StubReply reply;
        reply.status = status;
        reply.body = json.toUtf8();
        rig_.http.on(method.toUtf8(), path.toUtf8(), reply);
    }
    // The targets (path and query) of the requests of `method` to `path` so far.
    Q_INVOKABLE QStringList requests(const QString& method, const QString& path) const {
        QStringList targets;
        for (const auto& request : rig_.http.requests()) {
            if (request.method == method.toUtf8() && request.path() == path.toUtf8())
                targets << QString::fromUtf8(request.target);
        }
        return targets;
    }

    // The focus narrowed to one genre (empty: no focus), as the focus popover sets it.
    Q_INVOKABLE void focusGenre(const QString& genre) {
        kit::ListQuery focus;
        if (!genre.isEmpty()) focus.genres = {genre.toStdString()};
        rig_.model().setFocus(focus);
    }
    // Asks for the album information sheet of album `id`, as the album page's button does.
    Q_INVOKABLE void openAlbumInfo(qint64 id, const QString& title) {
        rig_.model().setAlbumInfoTarget(app::AlbumInfoTarget{.id = id, .title = title});
    }

    // A listening socket on 127.0.0.1 that counts who connects to it.
    Q_INVOKABLE quillet::ui::testing::ConnectionCounter* listener() {
        return new ui::testing::ConnectionCounter(this);
    }
    // Reports the servers named `names` at `url` as found on the network (none: they are gone)
    // and waits until the model lists them.
    Q_INVOKABLE bool discover(const QStringList& names, const QString& url) {
        std::vector<kit::DiscoveredServer> servers;
        for (const auto& name : names)
            servers.push_back({.name = name, .url = QUrl(url)});
        return rig_.dnssd->announce(servers) && kit::testing::waitUntil([&] {
                   return rig_.model().discovered().size() == servers.size();
               });
    }
    // Lets the connection attempt run to its end, as time passing does.
    Q_INVOKABLE bool finishConnecting() { return rig_.finishConnecting(); }
    // An output device with this name beside the USB converter.
    Q_INVOKABLE void plugDevice(const QString& name) { rig_.plugDevice(name.toStdString()); }

    // The mini player's model over the same app model.
    Q_INVOKABLE quillet::app::MiniPlayerModel* miniPlayer() {
        return new app::MiniPlayerModel(rig_.model(), rig_.settings.store(), this);
    }

    // A zone state as the server sends it (a JSON record).
    Q_INVOKABLE void zoneState(const QString& json) {
        rig_.model().handle(kit::events::ZoneState{
            kit::decode_json<kit::schemas::ZoneState>(json.toStdString()).value()});
    }
    Q_INVOKABLE void select(const QString& zoneId) {
        rig_.model().setSelectedZoneId(zoneId.isEmpty() ? std::nullopt
                                                        : std::optional(zoneId.toStdString()));
    }
    // Serves the queue (a JSON record without version) of its zone and tells the model it
    // changed, with the returned version.
    Q_INVOKABLE qint64 setQueue(const QString& json) {
        auto queue = kit::decode_json<kit::schemas::Queue>(json.toStdString()).value();
        queue.version = ++queueVersion_;
        kit::testing::StubReply reply;
        reply.body = QByteArray::fromStdString(kit::encode_json(queue));
        rig_.http.on("GET", QByteArray::fromStdString("/api/zones/" + queue.zoneId + "/queue"),
                     reply);
        rig_.model().handle(
            kit::events::QueueChanged{.zoneId = queue.zoneId, .version = queue.version});
        return queue.version;
    }
    Q_INVOKABLE qint64 queueVersion() {
        const auto& queue = rig_.model().queue();
        return queue ? queue->version : -1;
    }
    // The zone commands so far, each as compact JSON without "type".
    Q_INVOKABLE QStringList commands() const {
        QStringList result;
        for (const auto& command : rig_.zoneCommands())
            result << QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
        return result;
    }

    // From now on the test program ends with a failure naming `what` when the main thread
    // does not answer for `seconds`; until `unwatch`.
    Q_INVOKABLE void watch(int seconds, const QString& what) {
        watchdog_.reset();
        watchdog_ =
            std::make_unique<app::testing::MainThreadWatchdog>(std::chrono::seconds(seconds), what);
    }
    Q_INVOKABLE void unwatch() { watchdog_.reset(); }

    // A key with `modifiers` pressed and released in `window`, made the active window first,
    // as a person at the keyboard of that window does.
    Q_INVOKABLE bool key(QWindow* window, int key, int modifiers) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window)) return false;
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        return true;
    }

    // Saves `window` as `name`.png in the folder that QUILLET_SCREENSHOT_DIR names (made when
    // missing); true when saved or when the variable is not set.
    Q_INVOKABLE bool screenshot(QQuickWindow* window, const QString& name) {
        const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
        if (folder.isEmpty()) return true;
        QDir().mkpath(folder);
        return window->grabWindow().save(folder + "/" + name + ".png", "PNG");
    }

  private:
    app::testing::PlayerViewsRig rig_;
    bool connected_ = false;
    qint64 queueVersion_ = 0;
    std::unique_ptr<app::MainWindowModel> main_;
    std::unique_ptr<app::SettingsWindowModel> settings_;
    app::WindowScenes scenes_{[](const QString&, std::function<void()>) { return nullptr; }};
    std::unique_ptr<app::testing::MainThreadWatchdog> watchdog_;
};

class Setup : public ui::testing::QmlTestSetup {
    Q_OBJECT
  public:
    Setup() : QmlTestSetup("AppWindowTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_window_app, Setup)

#include "window_app_qml_test_main.moc"
