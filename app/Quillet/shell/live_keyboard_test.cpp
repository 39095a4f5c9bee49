// The library and the player worked with the keyboard alone: the whole app in this process with the
// real server on the demo library, under an X server, with real keys pressed through the X server
// (xdotool), so that they come to the app as a person's keys do.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/live_keys_fixture.hpp"
#include "app/Quillet/shell/live_mini_player_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

namespace quillet::app {
namespace {

using testing::downTo;
using testing::focused;
using testing::focusedCard;
using testing::focusName;
using testing::listOf;
using testing::press;
using testing::pressMovingFocus;
using testing::startAtTheSearchField;
using testing::tabTo;
using testing::waitUntil;
using testing::within;

// The part of the window that holds `item`, by the object names of the parts.
std::string partOf(QQuickItem* item) {
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem()) {
        for (const char* part : {"sidebarRows", "newPlaylistButton", "sourceFooter", "toolbar",
                                 "detail", "queueSlot", "playerBarSlot"})
            if (up->objectName() == part) return part;
    }
    return "elsewhere";
}

// Plays the catalogue's first album with its page's Play, then goes back to the albums.
bool playFirstAlbum(testing::LiveApp& app) {
    app.main().openAlbum(listOf(app, "api/albums")[0].toObject()["id"].toInteger());
    app.settle();
    const auto play = app.visibleItems("play");
    if (play.size() != 1u || !waitUntil([&] { return play[0]->isEnabled(); })) return false;
    app.click(*play[0]);
    app.main().goBack();
    return waitUntil([&] { return app.model().isPlaying(); });
}

TEST(LiveKeyboard, TabGoesFromTheToolbarThroughTheSidebarToThePageTheQueueAndThePlayerBar) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(playFirstAlbum(app));
    app.main().select(SidebarItem::artists());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(startAtTheSearchField(app));

    // Round the window once, back to the search field.
    std::vector<std::string> parts{"toolbar"};
    QQuickItem* field = focused(app.window());
    for (int stop = 0; stop < 40; ++stop) {
        ASSERT_TRUE(pressMovingFocus(app.window(), "Tab"))
            << "stop " << stop << " in " << parts.back();
        QQuickItem* now = focused(app.window());
        if (now == field) break;
        if (partOf(now) != parts.back()) parts.push_back(partOf(now));
        // The sidebar's stop is its selected row; the page's, its first artist.
        if (partOf(now) == "sidebarRows") {
            EXPECT_EQ(now->property("title").toString(), "Artists");
        }
        if (partOf(now) == "detail") {
            ASSERT_NE(within(now, "artistCell"), nullptr) << now->metaObject()->className();
            EXPECT_EQ(within(now, "artistCell")->property("name").toString(),
                      listOf(app, "api/artists")[0].toObject()["name"].toString());
        }
    }
    EXPECT_EQ(focused(app.window()), field);
    EXPECT_EQ(parts,
              (std::vector<std::string>{"toolbar", "sidebarRows", "newPlaylistButton",
                                        "sourceFooter", "detail", "queueSlot", "playerBarSlot"}));
}

TEST(LiveKeyboard, ArrowKeysMoveTheSidebarAndReturnOrSpaceOpenAnArtistOrAGenre) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(app.window(), "sidebarRows"));
    ASSERT_EQ(focused(app.window())->property("title").toString(), "Albums");

    // The arrows, Home and End move the selection; the page follows and the keys stay in the
    // sidebar, on the selected row.
    const struct {
        const char* key;
        const char* page;
        const char* row;
    } steps[] = {{"Down", "artists", "Artists"}, {"Down", "tracks", "Tracks"},
                 {"Up", "artists", "Artists"},   {"End", "playlist", "Favorites"},
                 {"Home", "forYou", "For You"},  {"Down", "albums", "Albums"},
                 {"Down", "artists", "Artists"}};
    for (const auto& step : steps) {
        EXPECT_TRUE(
            press(app.window(), step.key, [&] { return app.main().content() == step.page; }))
            << step.key << " to " << step.page << ": " << app.main().content().toStdString();
        EXPECT_EQ(focused(app.window())->property("title").toString().toStdString(), step.row)
            << step.key;
    }

    // Tab to the artists' grid (past "New playlist" and the source footer), Right to the second
    // artist, Return opens it.
    ASSERT_TRUE(app.settle());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pressMovingFocus(app.window(), "Tab"));
    ASSERT_NE(within(focused(app.window()), "artistCell"), nullptr);
    const QJsonObject second = listOf(app, "api/artists")[1].toObject();
    ASSERT_TRUE(press(app.window(), "Right", [&] {
        return within(focused(app.window()), "artistCell") != nullptr &&
               within(focused(app.window()), "artistCell")->property("name") ==
                   second["name"].toString();
    }));
    ASSERT_TRUE(press(app.window(), "Return", [&] { return app.main().depth() == 1; }));
    EXPECT_EQ(app.main().routeKind(0), "artist");
    EXPECT_EQ(app.main().path()[0].id(), second["id"].toInteger());
    // The keys went with the page; after Back they are on the artist again.
    EXPECT_EQ(partOf(focused(app.window())), "detail");
    app.main().goBack();
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* cell = within(focused(app.window()), "artistCell");
        return cell != nullptr && cell->property("name") == second["name"].toString();
    }));

    // Back to the sidebar, down to Genres, Tab to its list, Down to the second genre, Space
    // opens it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pressMovingFocus(app.window(), "shift+Tab"));
    ASSERT_EQ(focused(app.window())->property("title").toString(), "Artists");
    ASSERT_TRUE(press(app.window(), "Down", [&] { return app.main().content() == "tracks"; }));
    ASSERT_TRUE(press(app.window(), "Down", [&] { return app.main().content() == "genres"; }));
    ASSERT_TRUE(app.settle());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pressMovingFocus(app.window(), "Tab"));
    const QString genre = listOf(app, "api/genres")[1].toObject()["name"].toString();
    ASSERT_TRUE(press(app.window(), "Down", [&] {
        QQuickItem* row = within(focused(app.window()), "genreRow");
        return row != nullptr && row->property("name") == genre;
    }));
    ASSERT_TRUE(press(app.window(), "space", [&] { return app.main().depth() == 1; }));
    EXPECT_EQ(app.main().routeKind(0), "genre");
    EXPECT_EQ(app.main().routePage(0)->property("name").toString(), genre);
    // The keys went with the page: Tab goes on from it, not from the window's first control.
    ASSERT_EQ(partOf(focused(app.window())), "detail");
    ASSERT_TRUE(pressMovingFocus(app.window(), "Tab"));
    EXPECT_NE(partOf(focused(app.window())), "toolbar");
}

// Opens the album of the card that has the keys with `key`; true once its page is on top.
bool openFocusedCard(testing::LiveApp& app, const QString& key) {
    const qint64 album = focusedCard(app.window());
    const int depth = app.main().depth();
    return album != 0 && press(app.window(), key, [&] {
               return app.main().depth() == depth + 1 && app.main().routeKind(depth) == "album" &&
                      app.main().path()[depth].id() == album;
           });
}

// The album cards of the albums grid, an artist's page, a genre's page and the search results:
// Tab comes to them, the arrows move along them and Return, Enter or Space opens the album.
TEST(LiveKeyboard, AlbumCardsAreReachedWithTabAndOpenedWithTheKeys) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    const QJsonArray albums = listOf(app, "api/albums");
    ASSERT_EQ(albums.size(), 3);

    // The albums grid: Tab from the sidebar to the first card, Right to the next one.
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(app.window(), "sidebarRows"));
    ASSERT_EQ(app.main().content(), "albums");
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(app.window(), "cardButton"));
    const qint64 first = focusedCard(app.window());
    ASSERT_TRUE(press(app.window(), "Right", [&] {
        return focusedCard(app.window()) != 0 && focusedCard(app.window()) != first;
    }));
    ASSERT_TRUE(openFocusedCard(app, "Return"));
    app.main().goBack();
    ASSERT_TRUE(app.settle());

    // An artist's page and a genre's page.
    const QJsonObject album = albums[0].toObject();
    app.main().openArtist(album["artist"].toObject()["id"].toInteger());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(app.window(), "cardButton"));
    EXPECT_TRUE(openFocusedCard(app, "space"));
    while (app.main().depth() > 0)
        app.main().goBack();
    ASSERT_TRUE(app.settle());
    const QString genre = listOf(app, "api/genres")[0].toObject()["name"].toString();
    app.main().openGenre(genre);
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(app.window(), "cardButton"));
    EXPECT_TRUE(openFocusedCard(app, "KP_Enter"));
    while (app.main().depth() > 0)
        app.main().goBack();
    ASSERT_TRUE(app.settle());

    // The search results: the artists' links first, then the albums' cards.
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(press(app.window(), "A", [&] { return app.main().search() == "A"; }));
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(app.window(), "artistEntry"));
    ASSERT_TRUE(tabTo(app.window(), "cardButton"));
    EXPECT_TRUE(openFocusedCard(app, "Return"));
}

TEST(LiveKeyboard, TabReachesTheAlbumPagesArtistLinkAndReturnOrSpaceOpensTheArtist) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    const QJsonObject album = listOf(app, "api/albums")[0].toObject();
    const qint64 artist = album["artist"].toObject()["id"].toInteger();
    ASSERT_NE(artist, 0);
    app.main().openAlbum(album["id"].toInteger());
    ASSERT_TRUE(app.settle());

    for (const char* key : {"Return", "space"}) {
        ASSERT_TRUE(startAtTheSearchField(app)) << key;
        ASSERT_TRUE(tabTo(app.window(), "artistLink")) << key;
        ASSERT_TRUE(press(app.window(), key, [&] { return app.main().depth() == 2; })) << key;
        EXPECT_EQ(app.main().routeKind(1), "artist") << key;
        EXPECT_EQ(app.main().path()[1].id(), artist) << key;
        ASSERT_TRUE(app.settle());
        EXPECT_EQ(app.main().depth(), 2) << key << ": opened more than once";
        app.main().goBack();
        ASSERT_TRUE(app.settle());
    }
}

// The editors' sheets and the playlist prompts, opened by keys from a menu or a button: each
// takes the keys at once (its first field, or its default button), so that none reaches the page
// under it, and gives them back to the control they came from when it closes.
TEST(LiveKeyboard, SheetsAndPromptsTakeTheKeysAndGiveThemBack) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();
    const QJsonObject album = listOf(app, "api/albums")[0].toObject();
    app.main().openAlbum(album["id"].toInteger());
    ASSERT_TRUE(app.settle());

    // "Edit Tags…" from a track's menu: the title field has the keys, typing goes into it;
    // Escape closes the sheet and the keys are on the track again.
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "listRow"));
    QQuickItem* row = focused(window);
    ASSERT_TRUE(pressMovingFocus(window, "Menu"));
    ASSERT_TRUE(downTo(window, "Edit Tags…"));
    ASSERT_TRUE(press(window, "Return", [&] { return focusName(window) == "field_title"; }))
        << focusName(window);
    ASSERT_TRUE(waitUntil([&] { return !focused(window)->property("text").toString().isEmpty(); }));
    const QString title = focused(window)->property("text").toString();
    EXPECT_TRUE(press(window, "x", [&] {
        return focused(window)->property("text").toString() == title + "x";
    })) << focused(window)->property("text").toString().toStdString();
    EXPECT_TRUE(press(window, "Escape", [&] {
        return app.main().tagSheet() == nullptr && focused(window) == row;
    })) << focusName(window);

    // "Find Album Info…" from the page's menu: the sheet's button has the keys; closed by keys,
    // they go back to the menu's button.
    ASSERT_TRUE(tabTo(window, "more"));
    QQuickItem* more = focused(window);
    ASSERT_TRUE(pressMovingFocus(window, "space"));
    ASSERT_TRUE(downTo(window, "Find Album Info…"));
    const QStringList sheetButtons{"cancelButton", "reviewButton", "doneButton"};
    ASSERT_TRUE(press(window, "Return", [&] {
        return app.main().albumInfoSheet() != nullptr &&
               sheetButtons.contains(focused(window)->objectName());
    })) << focusName(window);
    auto* sheet = app.main().albumInfoSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->property("phase") != "searching"; }));
    // Still on one of its buttons; Escape cancels the choice, Return closes a failure.
    EXPECT_TRUE(sheetButtons.contains(focused(window)->objectName())) << focusName(window);
    const QString close = sheet->property("phase") == "choosing" ? "Escape" : "Return";
    EXPECT_TRUE(press(window, close, [&] {
        return app.main().albumInfoSheet() == nullptr && focused(window) == more;
    })) << focusName(window);

    // A playlist's prompts, from its menu: the name field has the keys to rename, Cancel to
    // delete; Escape gives them back to the menu's button.
    const qint64 playlist = app.createPlaylistOf("Keys", album["id"].toInteger());
    ASSERT_GT(playlist, 0);
    app.main().select(SidebarItem::playlist(playlist));
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "playlistMenuButton"));
    QQuickItem* menuButton = focused(window);
    for (const auto& [entry, field] : {std::pair{"Rename…", "renameField"},
                                       std::pair{"Delete Playlist…", "deleteCancelButton"}}) {
        ASSERT_TRUE(pressMovingFocus(window, "space")) << entry;
        ASSERT_TRUE(downTo(window, entry)) << entry;
        EXPECT_TRUE(press(window, "Return", [&] { return focusName(window) == field; }))
            << entry << ": " << focusName(window);
        EXPECT_TRUE(press(window, "Escape", [&] { return focused(window) == menuButton; }))
            << entry << ": " << focusName(window);
    }

    // The new-playlist prompt, from the sidebar's button.
    ASSERT_TRUE(tabTo(window, "newPlaylistButton"));
    QQuickItem* newPlaylist = focused(window);
    EXPECT_TRUE(press(window, "space", [&] { return focusName(window) == "newPlaylistName"; }))
        << focusName(window);
    EXPECT_TRUE(press(window, "Escape", [&] { return focused(window) == newPlaylist; }))
        << focusName(window);
}

TEST(LiveKeyboard, EscapeEmptiesTheSearchField) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(startAtTheSearchField(app));
    QQuickItem* field = focused(app.window());
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "Move"}), 0);
    ASSERT_TRUE(waitUntil([&] { return app.main().content() == "search"; }));
    EXPECT_TRUE(press(app.window(), "Escape", [&] {
        return app.main().search().isEmpty() && app.main().content() == "albums";
    })) << app.main().search().toStdString();
    EXPECT_EQ(focused(app.window()), field);
}

TEST(LiveKeyboard, TheSettingsWindowOpensWithTheKeysOnItsTab) {
    testing::LiveApp app;
    SettingsWindowModel settingsModel(app.model());
    app.window().setProperty("settings", QVariant::fromValue(&settingsModel));
    ASSERT_TRUE(app.start());
    // Ctrl+, from the main window: the Library tab has the keys, Right goes to Audio.
    ASSERT_TRUE(press(app.window(), "ctrl+comma", [&] {
        auto* settings = app.window().property("settingsWindow").value<QQuickWindow*>();
        return settings != nullptr && settings->isActive();
    }));
    auto* settings = app.window().property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(waitUntil([&] { return focused(*settings) != nullptr; }));
    EXPECT_EQ(focused(*settings)->objectName(), "tabLibrary");
    EXPECT_TRUE(press(*settings, "Right", [&] {
        return focused(*settings)->objectName() == "tabAudio" &&
               focused(*settings)->property("checked").toBool();
    })) << focusName(*settings);
    settings->close();
    app.window().setProperty("settings", QVariant());
}

TEST(LiveKeyboard, TheQueueAndThePlayerBarAreWorkedWithKeys) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(playFirstAlbum(app));
    ASSERT_TRUE(waitUntil([&] { return app.visibleItems("queueRow").size() == 3u; }));
    ASSERT_TRUE(startAtTheSearchField(app));

    // Tab to the queue: the playing row has the keys.
    ASSERT_TRUE(tabTo(app.window(), "queueList"));
    QQuickItem* row = within(focused(app.window()), "queueRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("current").toBool());

    // Down and Return play the next row.
    ASSERT_TRUE(press(app.window(), "Down", [&] {
        QQuickItem* now = within(focused(app.window()), "queueRow");
        return now != nullptr && now->property("index").toInt() == 1;
    }));
    ASSERT_TRUE(press(app.window(), "Return",
                      [&] { return app.model().zone() && app.model().zone()->currentIndex == 1; }));
    // The menu key and Shift+F10 open the row's menu; Escape closes it, and the keys are on the
    // row again.
    QQuickItem* entry = within(focused(app.window()), "entry");
    ASSERT_NE(entry, nullptr);
    auto* menu = entry->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    for (const char* key : {"Menu", "shift+F10"}) {
        EXPECT_TRUE(press(app.window(), key, [&] { return menu->property("opened").toBool(); }))
            << key;
        EXPECT_TRUE(press(app.window(), "Escape", [&] {
            return !menu->property("visible").toBool() &&
                   within(focused(app.window()), "entry") == entry;
        })) << key;
    }

    // Space presses the player bar's button that Tab reached (Next), rather than pausing.
    ASSERT_TRUE(tabTo(app.window(), "next"));
    ASSERT_TRUE(press(app.window(), "space",
                      [&] { return app.model().zone() && app.model().zone()->currentIndex == 2; }));
    EXPECT_TRUE(app.model().isPlaying());
    // After a click on a button, Space plays and pauses.
    const auto repeat = app.visibleItems("repeat");
    ASSERT_EQ(repeat.size(), 1u);
    app.click(*repeat[0]);
    ASSERT_TRUE(
        waitUntil([&] { return app.model().zone()->_repeat != kit::schemas::RepeatMode::off; }));
    const auto repeatMode = app.model().zone()->_repeat;
    EXPECT_TRUE(press(app.window(), "space", [&] { return !app.model().isPlaying(); }));
    EXPECT_EQ(app.model().zone()->_repeat, repeatMode);
}

TEST(LiveKeyboard, TheMiniPlayersQueueIsWorkedWithKeys) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(playFirstAlbum(app));
    testing::LiveMiniPlayer mini(app);
    ASSERT_TRUE(mini.show(3));
    QQuickWindow* window = &mini.window();

    // Tab to the queue: the playing row has the keys; Down and Return play the next one.
    ASSERT_TRUE(tabTo(*window, "queueList"));
    ASSERT_NE(within(focused(*window), "miniQueueRow"), nullptr);
    EXPECT_EQ(within(focused(*window), "miniQueueRow")->property("index").toInt(), 0);
    ASSERT_TRUE(press(*window, "Down", [&] {
        QQuickItem* row = within(focused(*window), "miniQueueRow");
        return row != nullptr && row->property("index").toInt() == 1;
    }));
    EXPECT_TRUE(press(*window, "Return",
                      [&] { return app.model().zone() && app.model().zone()->currentIndex == 1; }));
    // The menu key opens the row's menu; Escape gives the keys back to the list.
    QObject* menu = within(focused(*window), "miniQueueRow")->findChild<QObject*>("rowMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(press(*window, "Menu", [&] { return menu->property("opened").toBool(); }));
    EXPECT_TRUE(press(*window, "Escape", [&] {
        return !menu->property("visible").toBool() &&
               within(focused(*window), "queueList") != nullptr;
    }));

    EXPECT_TRUE(mini.close());
}

}  // namespace
}  // namespace quillet::app
