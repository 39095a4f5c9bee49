// Quillet, the desktop app: one copy per user (a second launch brings the first one's window to the
// front), one model, the main window; on quit the server the app carries is stopped.
//
//   Quillet [--screenshot FILE]
//
// --screenshot saves the first window as a PNG once the first connection attempt has ended, prints
// "status: connected" or "status: failed" and the failure, then quits (used by the tests).
#include <cstdio>
#include <memory>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/PlaybackKit/output/alsa_audio_system.hpp"
#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/app_folders.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/app_scenes.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/host_name.hpp"
#include "app/Quillet/shell/main_window_model.hpp"
#include "app/Quillet/shell/memory_return.hpp"
#include "app/Quillet/shell/menu_bar_extra.hpp"
#include "app/Quillet/shell/quit_device_waits.hpp"
#include "app/Quillet/shell/single_instance.hpp"
#include "app/Quillet/shell/window_places.hpp"
#include "app/QuilletKit/link/dnssd.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"
#include "app/QuilletUI/accessibility_bridge.hpp"
#include "app/QuilletUI/focused_space_key.hpp"
#include "app/QuilletUI/now_playing_center.hpp"
#include "app/QuilletUI/style/app_style.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet::app;

// Saves `window` to `file` and quits once the model's first connection attempt has ended.
void screenshotWhenSettled(AppModel& model, QQuickWindow& window, const QString& file) {
    QObject::connect(&model, &AppModel::statusChanged, &window, [&model, &window, file] {
        if (model.status() == AppModel::Status::Connecting) return;
        // Queued, so that the bindings of the new status are laid out first.
        QMetaObject::invokeMethod(
            &window,
            [&model, &window, file] {
                const bool connected = model.status() == AppModel::Status::Connected;
                std::printf("status: %s\n", connected ? "connected" : "failed");
                if (!connected) std::printf("%s\n", qPrintable(model.failure()));
                const bool saved = window.grabWindow().save(file, "PNG");
                if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                QCoreApplication::exit(saved ? 0 : 1);
            },
            Qt::QueuedConnection);
    });
}

// Keeps the tray menu on what the selected zone plays and sends what the user picks there.
void followInTray(AppModel& model, MenuBarExtra& tray) {
    tray.onCommand = [&model](const quillet::kit::ZoneCommand& command) { model.command(command); };
    tray.onQuit = [] { QCoreApplication::quit(); };
    auto refresh = [&model, &tray] {
        const auto* zone = model.zone();
        tray.setContent({.track = zone != nullptr ? zone->currentTrack : std::nullopt,
                         .playing = model.isPlaying(),
                         .source = model.source()});
    };
    QObject::connect(&model, &AppModel::zoneChanged, &tray, refresh);
    QObject::connect(&model, &AppModel::sourceChanged, &tray, refresh);
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    releaseLargeBlocksAtOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // The desktop file the desktop's media widgets and task bar find the app by.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillet"));
    // The app's own controls, also where the desktop names another style for every program.
    quillet::ui::useAppStyle();
    quillet::ui::extendAccessibilityBridge();
    quillet::ui::letTheFocusedControlTakeSpace();

    QCommandLineParser options;
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the first window and quit."),
                                        QStringLiteral("file"));
    options.addOption(screenshot);
    options.addHelpOption();
    options.process(app);

    const AppFolders folders = AppFolders::from(QProcessEnvironment::systemEnvironment());
    auto launched = SingleInstance::launch(folders.instanceFolder);
    if (!launched) {
        std::fprintf(stderr, "%s\n", qPrintable(launched.error()));
        return 1;
    }
    if (!launched->has_value()) {
        // A copy runs already: it shows its window instead of a second one starting.
        std::printf("Quillet is already running; its window is brought to the front.\n");
        return 0;
    }
    SingleInstance& instance = **launched;
    // First of all on quitting: a launch meanwhile waits for this copy's lock rather than
    // asking a copy that is going away.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&instance] { instance.stopAnswering(); });

    AppSettings settings(folders.settingsFile());
    const QString hostName = localHostName();
    quillet::player::PlayerDefaults playerDefaults(folders.playerSettingsFile().toStdString());
    quillet::playback::AlsaAudioSystem audio;
    // Before the model's shutdown, which waits for the server it carries: the bound of the device
    // waits starts with the quit, while the engine stops on its own thread.
    boundDeviceWaitsOnQuit(app, audio);
    quillet::player::PlayerAgent player({.name = hostName.toStdString()}, playerDefaults, audio);
    quillet::ui::NowPlayingCenter nowPlaying;
    AppModel model({
        .settings = settings,
        .player = player,
        .supervisor = std::make_unique<ServerSupervisor>(SupervisorSetup::forThisApp(),
                                                         std::make_unique<ChildProcessLauncher>()),
        .clock = std::make_unique<EventLoopClock>(),
        .session = std::make_shared<quillet::kit::RestSession>(),
        .nowPlaying = std::make_unique<CenterNowPlaying>(nowPlaying),
        .browser = std::make_unique<quillet::kit::ServerBrowser>(quillet::kit::avahiDnsSd()),
        .hostName = hostName,
        .defaultMusicFolder = folders.defaultMusicFolder(),
        .makeSocket = nullptr,
        .pollLimits = {},
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, &AppModel::shutdown);

    MainWindowModel mainWindow(model);
    // What a page left or a queue cleared took goes back to the system.
    MemoryReturn memoryReturn(model, mainWindow);
    SettingsWindowModel settingsWindow(model);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(&model)},
         {QStringLiteral("main"), QVariant::fromValue(&mainWindow)},
         {QStringLiteral("settings"), QVariant::fromValue(&settingsWindow)}});
    engine.load(QUrl(QStringLiteral("qrc:/Quillet/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (options.isSet(screenshot)) screenshotWhenSettled(model, *window, options.value(screenshot));
    // The main and settings windows come back where they were left.
    WindowPlace mainPlace(*window, settings.store(), QStringLiteral("mainWindow"));
    std::unique_ptr<WindowPlace> settingsPlace;
    if (auto* settingsView = window->property("settingsWindow").value<QQuickWindow*>())
        settingsPlace = std::make_unique<WindowPlace>(*settingsView, settings.store(),
                                                      QStringLiteral("settingsWindow"));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &mainPlace, [&] {
        mainPlace.save();
        if (settingsPlace) settingsPlace->save();
    });

    // The mini player, and the switch between it and the main window.
    MiniPlayerModel miniPlayer(model, settings.store());
    const auto scenes = appWindowScenes(engine, *window, miniPlayer, mainWindow.signalPath());
    // The main window opened again (from the mini player or the tray) starts on the albums.
    QObject::connect(window, &QWindow::visibleChanged, &mainWindow, [&mainWindow](bool visible) {
        if (visible) mainWindow.reset();
    });
    QObject::connect(&mainWindow, &MainWindowModel::miniPlayerRequested, scenes.get(),
                     [&scenes] { scenes->switchTo(QString::fromLatin1(WindowScenes::kMini)); });

    // With an item in the tray the app goes on playing when its last window closes.
    MenuBarExtra tray;
    followInTray(model, tray);
    // The tray, the desktop's media widgets and a second launch of the app bring the main
    // window up the same way.
    const auto showMainWindow = [&scenes] {
        scenes->open(QString::fromLatin1(WindowScenes::kMain));
    };
    tray.onOpenMainWindow = showMainWindow;
    nowPlaying.onRaise = showMainWindow;
    if (!instance.answerShowRequests(showMainWindow))
        std::fprintf(stderr, "A second launch cannot reach this copy of Quillet.\n");
    QApplication::setQuitOnLastWindowClosed(!tray.inTray());

    model.start();
    return app.exec();
}
