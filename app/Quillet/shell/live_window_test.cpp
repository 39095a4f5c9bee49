// The whole app in this process with the real server of this build on the demo library: the
// main window driven as a user does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/app_scenes.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/main_thread_watchdog_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// The shown top-level window titled `title`; none when there is none.
QQuickWindow* shownWindowTitled(const QString& title) {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == title && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    return nullptr;
}

// The folder that QUILLET_SCREENSHOT_DIR names, made when missing; empty when it is not set.
QString screenshotFolder() {
    const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

// Moves and sizes `window` on the X server behind Qt's back, as a window manager does when the
// user drags the window or its edge; waits until Qt has heard of it.
bool placeAsTheUserDoes(QWindow& window, const QRect& place) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y()),
        static_cast<std::uint32_t>(place.width()), static_cast<std::uint32_t>(place.height())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
    return waitUntil([&] { return window.geometry() == place; });
}

// The place that `window` asks the window manager for: the position of its WM_NORMAL_HINTS
// when they carry USPosition; none when it leaves its place to the window manager, which then
// puts it wherever it likes.
std::optional<QPoint> askedPlace(QWindow& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto cookie = xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()),
                                         XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (reply == nullptr || xcb_get_property_value_length(reply.get()) < 12) return std::nullopt;
    const auto* values = static_cast<const std::int32_t*>(xcb_get_property_value(reply.get()));
    constexpr std::int32_t userPosition = 1;
    if ((values[0] & userPosition) == 0) return std::nullopt;
    return QPoint(values[1], values[2]);
}

// A key with `modifiers` in `window`, made the active window first, as a person at its keyboard.
bool keyIn(QWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window.requestActivate();
    if (!waitUntil([&] { return window.isActive(); })) return false;
    QTest::keyClick(&window, key, modifiers);
    return true;
}

// The texts of the shown items named `name` under `root`, in tree order.
QStringList textsNamed(QQuickItem& root, const QString& name) {
    QStringList texts;
    std::vector<QQuickItem*> pending{&root};
    while (!pending.empty()) {
        QQuickItem* item = pending.front();
        pending.erase(pending.begin());
        if (!item->isVisible()) continue;
        if (item->objectName() == name) texts << item->property("text").toString();
        const auto children = item->childItems();
        pending.insert(pending.begin(), children.begin(), children.end());
    }
    return texts;
}

// The title that the main window's player bar shows.
QString playerBarTitle(testing::LiveApp& app) {
    for (QQuickItem* title : app.visibleItems("title"))
        for (QQuickItem* up = title->parentItem(); up != nullptr; up = up->parentItem())
            if (up->objectName() == "playerBarSlot") return title->property("text").toString();
    return {};
}

// The library as a user goes through it: the Albums row of the sidebar, the first album's card,
// the album page's Play. The server's state of this computer's zone then has the album's first
// track playing, with the album's tracks queued.
TEST(LiveWindow, AlbumsThroughTheAlbumPageToPlaying) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());

    app.main().select(SidebarItem::genres());
    ASSERT_TRUE(app.settle());
    QQuickItem* albumsRow = nullptr;
    for (QQuickItem* row : app.visibleItems("sidebarRow"))
        if (row->property("title").toString() == "Albums") albumsRow = row;
    ASSERT_NE(albumsRow, nullptr);
    app.click(*albumsRow);
    ASSERT_EQ(app.main().content(), "albums");
    ASSERT_TRUE(app.settle());

    const auto cards = app.visibleItems("cardButton");
    ASSERT_EQ(cards.size(), 3u);
    app.click(*cards.front());
    ASSERT_EQ(app.main().depth(), 1);
    const std::int64_t albumId = app.main().path()[0].id();
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(app.visibleItems("albumTitle").at(0)->property("text").toString(), "Morning Tones");

    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);

    const QJsonArray albumTracks =
        QJsonDocument::fromJson(app.get(QString("api/albums/%1").arg(albumId)))
            .object()["tracks"]
            .toArray();
    ASSERT_EQ(albumTracks.size(), 3);
    const qint64 firstTrack = albumTracks[0].toObject()["id"].toInteger();
    const QString zoneId = QString::fromStdString(app.model().currentZoneId());
    QJsonObject zone;
    const bool playing = waitUntil([&] {
        for (const auto& entry : QJsonDocument::fromJson(app.get("api/zones")).array())
            if (entry.toObject()["id"].toString() == zoneId) zone = entry.toObject();
        return zone["currentTrack"].toObject()["id"].toInteger() == firstTrack &&
               (zone["state"].toString() == "playing" || zone["state"].toString() == "buffering");
    });
    EXPECT_TRUE(playing) << QJsonDocument(zone).toJson().toStdString();
    EXPECT_EQ(zone["queueLength"].toInteger(), 3);
    EXPECT_EQ(zone["currentIndex"].toInteger(), 0);

    // Ctrl+Q in the main window quits the app (here: asks the engine to, outside its loop).
    QSignalSpy quit(&app.engine(), &QQmlEngine::quit);
    app.window().requestActivate();
    ASSERT_TRUE(waitUntil([&] { return app.window().isActive(); }));
    QTest::keyClick(&app.window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return quit.count() == 1; }));
}

// A computer without any output: Play on an album stops this computer's zone on the album's first
// track (it does not run through the queue), and the player bar says why. Saved as a PNG when
// QUILLET_SCREENSHOT_DIR is set (under Xvfb: see the ctest entry).
TEST(LiveWindow, ScreenshotsOfAPlayerWithoutOutput) {
    testing::LiveApp app({}, false);
    ASSERT_TRUE(app.start());
    app.main().select(SidebarItem::albums());
    ASSERT_TRUE(app.settle());
    const auto cards = app.visibleItems("cardButton");
    ASSERT_FALSE(cards.empty());
    app.click(*cards.front());
    ASSERT_TRUE(app.settle());
    const std::int64_t albumId = app.main().path()[0].id();
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);

    QString shown;
    ASSERT_TRUE(waitUntil([&] {
        const auto errors = app.visibleItems("playerError");
        if (!errors.empty()) shown = errors[0]->property("text").toString();
        return !errors.empty();
    }));
    EXPECT_TRUE(shown.endsWith(" no output device")) << shown.toStdString();

    const qint64 firstTrack =
        QJsonDocument::fromJson(app.get(QString("api/albums/%1").arg(albumId)))
            .object()["tracks"]
            .toArray()[0]
            .toObject()["id"]
            .toInteger();
    const QString zoneId = QString::fromStdString(app.model().currentZoneId());
    QJsonObject zone;
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& entry : QJsonDocument::fromJson(app.get("api/zones")).array())
            if (entry.toObject()["id"].toString() == zoneId) zone = entry.toObject();
        return zone["state"].toString() == "stopped";
    })) << QJsonDocument(zone).toJson().toStdString();
    EXPECT_EQ(zone["currentTrack"].toObject()["id"].toInteger(), firstTrack)
        << QJsonDocument(zone).toJson().toStdString();
    EXPECT_EQ(zone["currentIndex"].toInteger(), 0);

    const QString folder = screenshotFolder();
    if (!folder.isEmpty()) {
        ASSERT_TRUE(testing::imagesSettle(app.window()));
        const QString file = folder + "/window-no-output.png";
        EXPECT_TRUE(app.window().grabWindow().save(file, "PNG")) << file.toStdString();
    }
}

// Every library page of the window, saved as a PNG into the folder that QUILLET_SCREENSHOT_DIR
// names (under Xvfb: see the ctest entry).
TEST(LiveWindow, ScreenshotsOfEachLibraryPage) {
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLET_SCREENSHOT_DIR is not set";
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    MainWindowModel& main = app.main();

    // A playlist of the first album's tracks, and the first album, artist and genre.
    const QJsonArray tracks =
        QJsonDocument::fromJson(app.get("api/tracks?sort=album")).object()["items"].toArray();
    ASSERT_FALSE(tracks.isEmpty());
    std::vector<std::int64_t> ids;
    for (const auto& track : tracks)
        ids.push_back(track.toObject()["id"].toInteger());
    std::optional<std::int64_t> playlist;
    app.model().server().createPlaylist(
        "Evening", ids, [&](auto made) { playlist = made ? made->playlist.id : -1; });
    ASSERT_TRUE(waitUntil([&] { return playlist.has_value(); }));
    ASSERT_GT(*playlist, 0);
    app.model().setPlaylistsVersion(app.model().playlistsVersion() + 1);
    const QJsonObject first = tracks.first().toObject();

    // Each page shown is the one asked for: the toolbar carries its title.
    auto shoot = [&](const QString& name, const QString& title) {
        EXPECT_TRUE(app.settle()) << name.toStdString();
        const auto titles = app.visibleItems("toolbarTitle");
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0]->property("text").toString(), title) << name.toStdString();
        const QString file = folder + "/" + name + ".png";
        EXPECT_TRUE(app.window().grabWindow().save(file, "PNG")) << file.toStdString();
    };

    main.select(SidebarItem::albums());
    shoot("window-albums", "Albums");
    main.openAlbum(first["albumId"].toInteger());
    shoot("window-album", first["album"].toString());
    main.select(SidebarItem::artists());
    shoot("window-artists", "Artists");
    main.openArtist(first["artists"].toArray().first().toObject()["id"].toInteger());
    shoot("window-artist", first["artist"].toString());
    main.select(SidebarItem::genres());
    shoot("window-genres", "Genres");
    main.openGenre(first["genres"].toArray().first().toString());
    shoot("window-genre", first["genres"].toArray().first().toString());
    // An album card of the genre page, clicked, opens its album above the genre.
    {
        const auto cards = app.visibleItems("cardButton");
        ASSERT_FALSE(cards.empty());
        app.click(*cards.front());
        ASSERT_TRUE(waitUntil([&] { return main.depth() == 2; }));
        EXPECT_EQ(main.routeKind(1), "album");
        EXPECT_TRUE(app.settle());
        const QString file = folder + "/window-genre-album.png";
        EXPECT_TRUE(app.window().grabWindow().save(file, "PNG")) << file.toStdString();
    }
    main.select(SidebarItem::tracks());
    shoot("window-tracks", "Tracks");
    // The tracks page narrowed by a focus: its chips above the table.
    {
        kit::ListQuery focus;
        focus.genres = {first["genres"].toArray().first().toString().toStdString()};
        app.model().setFocus(focus);
        EXPECT_TRUE(waitUntil([&] { return !app.visibleItems("focusChip").empty(); }));
        shoot("window-tracks-focus", "Tracks");
        app.model().setFocus(kit::ListQuery());
    }
    main.select(SidebarItem::smart(kit::SmartList::recentlyAdded));
    shoot("window-smart-list", "Recently Added");
    main.select(SidebarItem::playlist(*playlist));
    shoot("window-playlist", "Evening");

    // The tag editor over the playlist, as its track menu asks for it.
    std::optional<kit::schemas::AlbumDetail> album;
    app.model().server().album(first["albumId"].toInteger(), [&](auto detail) {
        album = detail ? std::move(*detail) : kit::schemas::AlbumDetail{};
    });
    ASSERT_TRUE(waitUntil([&] { return album.has_value(); }));
    ASSERT_FALSE(album->tracks.empty());
    app.model().setTagTarget(TagTarget{.tracks = album->tracks});
    ASSERT_NE(main.tagSheet(), nullptr);
    shoot("window-tag-editor", "Evening");
    EXPECT_EQ(app.visibleItems("sheetTitle").size(), 1u);
    app.model().setTagTarget(std::nullopt);
    EXPECT_EQ(main.tagSheet(), nullptr);
    main.setSearch("Harbour");
    shoot("window-search", "Search");
    EXPECT_TRUE(app.visibleItems("sheetTitle").empty()) << "the closed sheet is gone";
    main.setSearch("");
    main.select(SidebarItem::forYou());
    shoot("window-for-you", "For You");
}

// The player's views, saved as PNGs next to the library pages': the main window with the queue of
// a played album, the mini player with that queue, and each tab of the settings window.
TEST(LiveWindow, ScreenshotsOfThePlayerAndSettings) {
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLET_SCREENSHOT_DIR is not set";
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    MainWindowModel& main = app.main();
    auto save = [&](QQuickWindow& window, const QString& name) {
        EXPECT_TRUE(testing::imagesSettle(window)) << name.toStdString();
        const QString file = folder + "/" + name + ".png";
        EXPECT_TRUE(window.grabWindow().save(file, "PNG")) << file.toStdString();
    };

    // The first album played from its page: the queue column lists its tracks, the first one
    // current, and the player bar shows it.
    const QJsonArray albums =
        QJsonDocument::fromJson(app.get("api/albums")).object()["items"].toArray();
    ASSERT_FALSE(albums.isEmpty());
    const std::int64_t albumId = albums.first().toObject()["id"].toInteger();
    const QJsonArray tracks =
        QJsonDocument::fromJson(app.get(QString("api/albums/%1").arg(albumId)))
            .object()["tracks"]
            .toArray();
    ASSERT_EQ(tracks.size(), 3);
    const QString firstTitle = tracks.first().toObject()["title"].toString();
    main.openAlbum(albumId);
    ASSERT_TRUE(app.settle());
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);
    main.setShowQueue(true);
    const bool queued = waitUntil([&] {
        const auto rows = app.visibleItems("queueRow");
        return rows.size() == 3u && rows[0]->property("current").toBool() &&
               playerBarTitle(app) == firstTitle;
    });
    EXPECT_TRUE(queued);
    EXPECT_TRUE(app.settle());
    const auto headerTitle = app.visibleItems("headerTitle");
    ASSERT_EQ(headerTitle.size(), 1u);
    EXPECT_EQ(headerTitle[0]->property("text").toString(), firstTitle);
    save(app.window(), "window-queue");

    // The signal path of the playing track, opened from the player bar's badge: above the bar.
    {
        const auto badges = app.visibleItems("signalBadge");
        ASSERT_EQ(badges.size(), 1u);
        app.click(*badges[0]);
        auto* popover = app.window().findChild<QObject*>("signalPathPopover");
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(waitUntil([&] { return popover->property("opened").toBool(); }));
        save(app.window(), "window-signal-path");
        app.click(*badges[0]);
        EXPECT_TRUE(waitUntil([&] { return !popover->property("visible").toBool(); }));
    }

    // The mini player in place of the main window, with its queue shown.
    {
        QQmlEngine* engine = qmlEngine(&app.window());
        ASSERT_NE(engine, nullptr);
        QTemporaryDir dir;
        AppSettings settings(dir.filePath("settings.json"));
        MiniPlayerModel mini(app.model(), settings.store());
        if (!mini.showQueue()) mini.toggleShowQueue();
        auto scenes = appWindowScenes(*engine, app.window(), mini);
        // The Window menu of the main window holds the switch commands.
        auto* windowMenu = app.window().findChild<QObject*>("windowMenu");
        ASSERT_NE(windowMenu, nullptr);
        // Opened as a click on its title in the menu bar opens it.
        QQuickItem* windowTitle = nullptr;
        std::vector<QQuickItem*> items{app.window().contentItem()};
        while (!items.empty() && windowTitle == nullptr) {
            QQuickItem* item = items.back();
            items.pop_back();
            if (item->property("menu").value<QObject*>() == windowMenu) windowTitle = item;
            for (QQuickItem* child : item->childItems())
                items.push_back(child);
        }
        ASSERT_NE(windowTitle, nullptr);
        QTest::mouseClick(
            &app.window(), Qt::LeftButton, {},
            windowTitle->mapToScene(QPointF(windowTitle->width() / 2, windowTitle->height() / 2))
                .toPoint());
        ASSERT_TRUE(waitUntil([&] { return windowMenu->property("opened").toBool(); }));
        save(app.window(), "window-menu");
        // Each entry's shortcut in a column of its own, after the entry's text and inside the
        // menu.
        auto* menuContent = windowMenu->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(menuContent, nullptr);
        const QRectF menuBox =
            menuContent->mapRectToScene(QRectF(0, 0, menuContent->width(), menuContent->height()));
        int withShortcut = 0;
        for (QQuickItem* keys : app.visibleItems("shortcutText")) {
            QQuickItem* text = keys->parentItem()->findChild<QQuickItem*>("commandText");
            ASSERT_NE(text, nullptr);
            const QRectF keysBox =
                keys->mapRectToScene(QRectF(0, 0, keys->width(), keys->height()));
            const QRectF textBox =
                text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            const std::string entry = text->property("text").toString().toStdString();
            EXPECT_LT(textBox.right(), keysBox.left()) << entry;
            EXPECT_LE(keysBox.right(), menuBox.right()) << entry;
            ++withShortcut;
        }
        EXPECT_EQ(withShortcut, 2);
        QMetaObject::invokeMethod(windowMenu, "close");
        auto* toMini = app.window().findChild<QObject*>("menuSwitchToMini");
        ASSERT_NE(toMini, nullptr);
        auto* action = toMini->property("action").value<QObject*>();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->property("text").toString(), "Switch to Mini Player");
        ASSERT_TRUE(waitUntil([&] { return !windowMenu->property("visible").toBool(); }));
        // The user has moved and sized the main window; Ctrl+Shift+M switches to the mini
        // player.
        const QRect place(137, 61, 1111, 707);
        ASSERT_TRUE(placeAsTheUserDoes(app.window(), place))
            << "the window is at " << app.window().geometry().x() << ","
            << app.window().geometry().y();
        ASSERT_TRUE(keyIn(app.window(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier));
        QQuickWindow* window = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (window = shownWindowTitled("Mini Player")) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return mini.queueRows()->rowCount() == 3; }));
        ASSERT_TRUE(waitUntil([&] {
            const auto sections = testing::visibleItemsIn(*window, "queueSection");
            return sections.size() == 1u && sections[0]->height() > 0 &&
                   sections[0]->height() == sections[0]->property("implicitHeight").toReal() &&
                   !testing::visibleItemsIn(*window, "queueList").empty();
        }));
        const auto title = testing::visibleItemsIn(*window, "title");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0]->property("text").toString(), firstTitle);
        save(*window, "mini-player");
        // Ctrl+Q quits from the mini player too.
        {
            QSignalSpy quit(&app.engine(), &QQmlEngine::quit);
            ASSERT_TRUE(keyIn(*window, Qt::Key_Q, Qt::ControlModifier));
            EXPECT_TRUE(waitUntil([&] { return quit.count() == 1; }))
                << "Ctrl+Q in the mini player";
        }
        // Ctrl+Shift+F brings the main window back where the user left it, at its size.
        ASSERT_TRUE(keyIn(*window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_TRUE(waitUntil([&] { return app.window().isVisible(); }));
        EXPECT_TRUE(waitUntil([] { return shownWindowTitled("Mini Player") == nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return app.window().isExposed(); }));
        EXPECT_EQ(app.window().geometry(), place);
        EXPECT_EQ(askedPlace(app.window()), std::optional(place.topLeft()))
            << "the window asks the window manager for its old place";
        save(app.window(), "window-after-mini-player");
    }

    // The settings window that the main window hosts, opened as "Library Settings…" opens it.
    SettingsWindowModel settingsModel(app.model());
    app.window().setProperty("settings", QVariant::fromValue(&settingsModel));
    main.openLibrarySettings();
    QQuickWindow* settingsWindow = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (settingsWindow = shownWindowTitled("Settings")) != nullptr; }));
    EXPECT_EQ(testing::visibleItemsIn(*settingsWindow, "libraryTab").size(), 1u);
    save(*settingsWindow, "settings-library");
    // Ctrl+Q quits from the settings window too.
    {
        QSignalSpy quit(&app.engine(), &QQmlEngine::quit);
        ASSERT_TRUE(keyIn(*settingsWindow, Qt::Key_Q, Qt::ControlModifier));
        EXPECT_TRUE(waitUntil([&] { return quit.count() == 1; })) << "Ctrl+Q in the settings";
    }
    // The end of the Library tab: the remote-control switch, the rescans and the track count.
    {
        const auto tab = testing::visibleItemsIn(*settingsWindow, "libraryTab");
        ASSERT_EQ(tab.size(), 1u);
        auto* flickable = tab[0]->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        flickable->setProperty("contentY",
                               flickable->property("contentHeight").toReal() - flickable->height());
        save(*settingsWindow, "settings-library-end");
        flickable->setProperty("contentY", 0);
    }
    const auto audioButton = testing::visibleItemsIn(*settingsWindow, "tabAudio");
    ASSERT_EQ(audioButton.size(), 1u);
    const QPointF centre = audioButton[0]->mapToScene(
        QPointF(audioButton[0]->width() / 2, audioButton[0]->height() / 2));
    QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(waitUntil(
        [&] { return testing::visibleItemsIn(*settingsWindow, "audioTab").size() == 1u; }));
    save(*settingsWindow, "settings-audio");
    settingsWindow->close();
    EXPECT_TRUE(waitUntil([] { return shownWindowTitled("Settings") == nullptr; }));
    // The Quillet menu's "Settings…" opens it again, on the Library tab.
    auto* settingsItem = app.window().findChild<QObject*>("menuSettings");
    ASSERT_NE(settingsItem, nullptr);
    QMetaObject::invokeMethod(settingsItem, "triggered");
    ASSERT_TRUE(
        waitUntil([&] { return (settingsWindow = shownWindowTitled("Settings")) != nullptr; }));
    EXPECT_EQ(testing::visibleItemsIn(*settingsWindow, "libraryTab").size(), 1u);
    settingsWindow->close();
    app.window().setProperty("settings", QVariant::fromValue<SettingsWindowModel*>(nullptr));
}

// A 24-bit / 96 kHz track on this computer's player with the EQ on, out through a device that runs
// only 48 kHz: the path has a processing stage and a resampler. The player bar's badge opens the
// signal path at the window's default size and at its smallest, and the window keeps answering
// (a popover whose height follows its place spun the main thread there for good).
TEST(LiveWindow, SignalPathOfAResampledTrackWithTheEQOpensAndAnswers) {
    auto device = playback::testing::usbConverter();
    device.nominalRate = 48000.0;
    device.rates = {{48000.0, 48000.0}};
    testing::LiveApp app({}, true, std::move(device));
    const QString folder = app.musicFolder() + "/Hi Res";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string wav = (folder + "/tone.wav").toStdString();
    formats::testing::run("sox -n -r 96000 -b 24 -c 2 " + formats::testing::quote(wav) +
                          " synth 60 sine 440 vol 0.3");
    formats::testing::run(
        "flac -s -f --tag=TITLE='Hi Res Tone' --tag=ALBUM='Hi Res' "
        "--tag=ARTIST='Tones' --tag=TRACKNUMBER=1 -o " +
        formats::testing::quote((folder + "/01.flac").toStdString()) + " " +
        formats::testing::quote(wav));
    QFile::remove(QString::fromStdString(wav));
    ASSERT_TRUE(app.start());
    app.player().setEQ({.enabled = true, .low = 3.0, .mid = -2.0, .high = 4.0});

    std::int64_t albumId = -1;
    for (const auto album :
         QJsonDocument::fromJson(app.get("api/albums")).object()["items"].toArray())
        if (album.toObject()["title"].toString() == "Hi Res")
            albumId = album.toObject()["id"].toInteger();
    ASSERT_NE(albumId, -1);
    app.main().openAlbum(albumId);
    ASSERT_TRUE(app.settle());
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);
    ASSERT_TRUE(waitUntil([&] { return playerBarTitle(app) == "Hi Res Tone"; }));

    auto* popover = app.window().findChild<QObject*>("signalPathPopover");
    ASSERT_NE(popover, nullptr);
    for (const QSize size : {app.window().size(), app.window().minimumSize()}) {
        app.window().resize(size);
        ASSERT_TRUE(waitUntil([&] { return app.window().size() == size; }));
        const auto badges = app.visibleItems("signalBadge");
        ASSERT_EQ(badges.size(), 1u);
        // The player bar laid out anew for the size: the badge inside the window.
        ASSERT_TRUE(waitUntil([&] {
            const QRectF place = badges[0]->mapRectToScene(badges[0]->boundingRect());
            return QRectF(QPointF(), QSizeF(size)).contains(place);
        }));
        testing::MainThreadWatchdog watchdog(15s,
                                             "the signal path of a resampled track with the EQ");
        app.click(*badges[0]);
        ASSERT_TRUE(waitUntil([&] { return popover->property("opened").toBool(); }));
        // The path shown is that track's: the EQ among its stages, and resampled to the device's
        // rate at the output.
        auto* content = popover->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(content, nullptr);
        const QStringList titles = textsNamed(*content, "title");
        const QStringList details = textsNamed(*content, "detail");
        const QStringList reasons = textsNamed(*content, "reason");
        EXPECT_TRUE(titles.contains("EQ")) << titles.join(", ").toStdString();
        EXPECT_TRUE(titles.contains("FLAC 24-bit / 96 kHz")) << titles.join(", ").toStdString();
        const qsizetype output = titles.indexOf("ALSA output");
        ASSERT_GE(output, 0) << titles.join(", ").toStdString();
        ASSERT_EQ(details.size(), titles.size());
        EXPECT_TRUE(details[output].startsWith("48000 Hz")) << details[output].toStdString();
        EXPECT_TRUE(reasons.contains(
            "Resampled to 48000 Hz with libsoxr VHQ (the device cannot run 96000 Hz)"))
            << reasons.join(" | ").toStdString();
        EXPECT_TRUE(reasons.contains("EQ is on (changes the sound by design)"))
            << reasons.join(" | ").toStdString();
        app.click(*badges[0]);
        EXPECT_TRUE(waitUntil([&] { return !popover->property("visible").toBool(); }));
    }
}

}  // namespace
}  // namespace quillet::app
