// The keys the desktop gives its controls, pressed through the X server (xdotool) in the whole app
// with the real server: Back from a pushed page, the search field's and the table's keys, the
// settings window's close keys, the position slider's keys, the menus opened by a key and the
// sheets that give the keys back to the control that opened them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/Quillet/editors/album_info_sheet_model.hpp"
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/Quillet/player/player_bar_model.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/live_keys_fixture.hpp"
#include "app/Quillet/shell/live_mini_player_fixture.hpp"
#include "app/Quillet/shell/network_player_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

namespace quillet::app {
namespace {

using testing::albumNamed;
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

// Runs `script` with bash in `folder`; true when it succeeds.
bool runIn(const QString& folder, const QString& script) {
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start("bash", {"-euc", script});
    return bash.waitForFinished(60'000) && bash.exitCode() == 0;
}

// Four more copies of the demo library's albums in `music`, each its own album: 45 tracks, more
// than the tracks table shows at once.
bool addAlbumCopies(const QString& music) {
    return runIn(music, R"sh(
        artists=(*)
        for n in 2 3 4 5; do
          for artist in "${artists[@]}"; do
            for album in "$artist"/*; do
              copy="$artist $n/$(basename "$album") $n"
              mkdir -p "$(dirname "$copy")"
              cp -r "$album" "$copy"
              metaflac --remove-tag=ALBUM --set-tag="ALBUM=$(basename "$copy")" "$copy"/*.flac
            done
          done
        done)sh");
}

// An album of one track of 150 s in `music`, "Long Tones" by Zed Long.
bool addLongTrack(const QString& music) {
    return runIn(music, R"sh(
        mkdir -p "Zed Long/Long Tones"
        cd "Zed Long/Long Tones"
        sox -n -r 8000 -b 16 -c 1 long.wav synth 150 sine 330 vol 0.3
        flac --silent -o "01 - Long.flac" long.wav
        rm long.wav
        metaflac --set-tag=TITLE=Long --set-tag="ARTIST=Zed Long" --set-tag="ALBUM=Long Tones" \
          --set-tag="ALBUMARTIST=Zed Long" --set-tag=TRACKNUMBER=1 "01 - Long.flac")sh");
}

// Clicks the page's Play once it can play.
bool clickPlay(testing::LiveApp& app) {
    const auto play = app.visibleItems("play");
    if (play.size() != 1u || !waitUntil([&] { return play[0]->isEnabled(); })) return false;
    app.click(*play[0]);
    return true;
}

// Plays the long track on a network zone that reports each seek it is told, paused at its start.
bool longTrackPausedOnANetworkZone(testing::LiveApp& app) {
    app.model().setSelectedZoneId(std::string("net-den"));
    app.main().openAlbum(albumNamed(app, "Long Tones"));
    if (!app.settle() || !clickPlay(app)) return false;
    if (!waitUntil([&] {
            return app.model().zone() && app.model().zone()->currentTrack &&
                   app.model().zone()->currentTrack->durationMs == 150'000;
        }))
        return false;
    app.model().command(kit::zone_commands::PlayPause{});
    return waitUntil([&] { return !app.model().isPlaying(); });
}

// Presses the mouse's back button over the middle of the window.
bool clickBackButton(QQuickWindow& window) {
    const QPoint middle = window.mapToGlobal(QPoint(window.width() / 2, window.height() / 2));
    window.requestActivate();
    return QProcess::execute("xdotool", {"mousemove", QString::number(middle.x()),
                                         QString::number(middle.y()), "click", "8"}) == 0;
}

// Each way back from a pushed page goes back one page and gives the keys to the control that
// opened it: a card of the albums grid, a row of the genres, the album page's artist link.
TEST(LiveDesktopKeys, AltLeftCtrlBracketTheMouseAndBackGoBackWithTheKeysToTheOpener) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();

    // The second card of the albums grid, opened by Return, each time gone back from another way.
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "cardButton"));
    const qint64 first = focusedCard(window);
    ASSERT_TRUE(press(window, "Right",
                      [&] { return focusedCard(window) != 0 && focusedCard(window) != first; }));
    const qint64 album = focusedCard(window);
    const std::vector<std::string> ways{"alt+Left", "ctrl+bracketleft", "the mouse's back button",
                                        "Back by keys"};
    for (const std::string& way : ways) {
        ASSERT_TRUE(press(window, "Return", [&] { return app.main().depth() == 1; })) << way;
        ASSERT_TRUE(app.settle()) << way;
        ASSERT_NE(within(focused(window), "detail"), nullptr) << way << ": " << focusName(window);
        if (way == "the mouse's back button") {
            ASSERT_TRUE(clickBackButton(window));
        } else if (way == "Back by keys") {
            // Back in the toolbar, reached with Shift+Tab and pressed with Space: it goes with
            // the page it leaves.
            for (int stop = 0; stop < 30 && focusName(window) != "toolbarBack"; ++stop)
                ASSERT_TRUE(pressMovingFocus(window, "shift+Tab"));
            ASSERT_EQ(focusName(window), "toolbarBack");
            ASSERT_TRUE(press(window, "space", [] { return true; }));
        } else {
            ASSERT_TRUE(press(window, QString::fromStdString(way), [] { return true; }));
        }
        EXPECT_TRUE(waitUntil([&] {
            return app.main().depth() == 0 && focusedCard(window) == album;
        })) << way
            << ": depth " << app.main().depth() << ", keys on " << focusName(window);
    }

    // A genre's row: Ctrl+[ gives the keys back to it.
    app.main().select(SidebarItem::genres());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "genreRow"));
    const QString second = listOf(app, "api/genres")[1].toObject()["name"].toString();
    ASSERT_TRUE(press(window, "Down", [&] {
        return within(focused(window), "genreRow")->property("name") == second;
    }));
    QQuickItem* genre = within(focused(window), "genreRow");
    ASSERT_TRUE(press(window, "Return", [&] { return app.main().depth() == 1; }));
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(press(window, "ctrl+bracketleft", [&] {
        return app.main().depth() == 0 && within(focused(window), "genreRow") == genre;
    })) << focusName(window);

    // Two pages deep: the album page's artist link opens the artist; Alt+Left gives the keys back
    // to the link, a second Alt+Left to the album's row of the genre.
    ASSERT_TRUE(press(window, "Return", [&] { return app.main().depth() == 1; }));
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(window, "cardButton"));
    ASSERT_TRUE(press(window, "Return", [&] { return app.main().depth() == 2; }));
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(window, "artistLink"));
    QQuickItem* link = focused(window);
    ASSERT_TRUE(press(window, "Return", [&] { return app.main().depth() == 3; }));
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(press(window, "alt+Left", [&] {
        return app.main().depth() == 2 && focused(window) == link;
    })) << focusName(window);
    EXPECT_TRUE(press(window, "alt+Left", [&] {
        return app.main().depth() == 1 && focusedCard(window) != 0;
    })) << focusName(window);
    // No page to go back from: the keys stay.
    EXPECT_TRUE(press(window, "alt+Left", [&] {
        return app.main().depth() == 0 && within(focused(window), "genreRow") == genre;
    })) << focusName(window);
    QQuickItem* row = focused(window);
    ASSERT_TRUE(press(window, "alt+Left", [] { return true; }));
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(focused(window), row);
}

// Ctrl+F puts the keys in the search field from wherever they are; Ctrl+A in the tracks table
// selects every row it holds, also those it has not made (only the rows in view are made).
TEST(LiveDesktopKeys, CtrlFGoesToTheSearchFieldAndCtrlASelectsEveryRowOfTheTable) {
    testing::LiveApp app;
    ASSERT_TRUE(addAlbumCopies(app.musicFolder()));
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();
    app.main().select(SidebarItem::tracks());
    ASSERT_TRUE(app.settle());
    auto* rows = app.main().page()->property("rows").value<TrackRowsModel*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rows->count() == 45; })) << rows->count();

    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "trackRows"));
    ASSERT_TRUE(press(window, "Down", [&] { return rows->selectionCount() == 1; }));
    ASSERT_LT(app.visibleItems("trackRow").size(), 45u) << "every row is in view";
    EXPECT_TRUE(press(window, "ctrl+a", [&] { return rows->selectionCount() == 45; }))
        << rows->selectionCount() << " of 45 selected";
    EXPECT_TRUE(rows->data(rows->index(44), TrackRowsModel::SelectedRole).toBool())
        << "the last row, out of view";
    EXPECT_EQ(within(focused(window), "trackRows") != nullptr, true) << focusName(window);

    // Ctrl+F from the table; typing searches, and there Ctrl+A selects the field's text.
    const auto fields = app.visibleItems("searchField");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(press(window, "ctrl+f", [&] { return focused(window) == fields[0]; }))
        << focusName(window);
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "Mira"}), 0);
    ASSERT_TRUE(waitUntil([&] { return app.main().search() == "Mira"; }));
    EXPECT_TRUE(press(window, "ctrl+a",
                      [&] { return fields[0]->property("selectedText").toString() == "Mira"; }));
    EXPECT_TRUE(press(window, "Escape", [&] { return app.main().search().isEmpty(); }));

    // From an album page's list: the field has the keys, with its text selected, and typing
    // replaces it.
    app.main().openAlbum(listOf(app, "api/albums")[0].toObject()["id"].toInteger());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(tabTo(window, "listRow"));
    app.main().setSearch("Aster");
    EXPECT_TRUE(press(window, "ctrl+f", [&] {
        return focused(window) == fields[0] &&
               fields[0]->property("selectedText").toString() == "Aster";
    })) << focusName(window);
}

// The settings window closes by Escape and by Ctrl+W; the tab with the keys shows a ring.
TEST(LiveDesktopKeys, EscapeAndCtrlWCloseTheSettingsWindowWhoseFocusedTabShowsARing) {
    testing::LiveApp app;
    SettingsWindowModel settingsModel(app.model());
    app.window().setProperty("settings", QVariant::fromValue(&settingsModel));
    ASSERT_TRUE(app.start());
    const auto ringOf = [](QQuickItem* tab) {
        auto* ring = tab != nullptr ? tab->findChild<QQuickItem*>("focusRing") : nullptr;
        return ring != nullptr && ring->isVisible();
    };
    for (const char* close : {"Escape", "ctrl+w"}) {
        ASSERT_TRUE(press(app.window(), "ctrl+comma", [&] {
            auto* settings = app.window().property("settingsWindow").value<QQuickWindow*>();
            return settings != nullptr && settings->isActive() && focused(*settings) != nullptr;
        })) << close;
        auto* settings = app.window().property("settingsWindow").value<QQuickWindow*>();
        QQuickItem* library = focused(*settings);
        ASSERT_EQ(library->objectName().toStdString(), "tabLibrary");
        EXPECT_TRUE(ringOf(library)) << close;
        ASSERT_TRUE(press(*settings, "Right",
                          [&] { return focused(*settings)->objectName() == "tabAudio"; }))
            << close << ": " << focusName(*settings);
        EXPECT_TRUE(ringOf(focused(*settings))) << close;
        EXPECT_FALSE(ringOf(library)) << close;
        EXPECT_TRUE(press(*settings, close, [&] { return !settings->isVisible(); })) << close;
    }
    app.window().setProperty("settings", QVariant());
}

// The position slider by keys, on a network zone that reports each seek it is told: every key
// seeks once it is let go, from where the last one left the slider, and a key held down (its
// repeats step the slider on) seeks once, when it is let go.
TEST(LiveDesktopKeys, ThePositionSliderSeeksByKeysOnceForEachKeyLetGo) {
    testing::LiveApp app;
    ASSERT_TRUE(addLongTrack(app.musicFolder()));
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();
    testing::NetworkPlayer den(app.model().server().webSocketURL(), "net-den", "Den");
    ASSERT_TRUE(waitUntil([&] { return app.model().zones().size() == 2u; }));
    // Paused, so that each key starts from where the last seek left the zone.
    ASSERT_TRUE(longTrackPausedOnANetworkZone(app));
    PlayerBarModel& bar = *app.main().playerBar();

    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "slider"));
    const struct {
        const char* key;
        qint64 to;
    } steps[] = {{"Right", 5'000},   {"Up", 10'000},      {"plus", 15'000},  {"Prior", 45'000},
                 {"End", 145'000},   {"Next", 115'000},   {"Left", 110'000}, {"Down", 105'000},
                 {"minus", 100'000}, {"KP_Add", 105'000}, {"Home", 0},       {"Left", 0}};
    std::size_t seeks = 0;
    for (const auto& step : steps) {
        EXPECT_TRUE(press(window, step.key,
                          [&] {
                              return den.seeks().size() == seeks + 1 &&
                                     den.seeks().back() == step.to &&
                                     app.model().zone()->positionMs == step.to;
                          }))
            << step.key << ": " << (den.seeks().size() > seeks ? den.seeks().back() : -1);
        seeks = den.seeks().size();
        // The next key starts once the zone's position shows again.
        ASSERT_TRUE(waitUntil([&] { return !bar.scrubbing(); }));
    }

    // Right held down: the repeats step the slider on, and one seek goes when it is let go.
    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "Right"}), 0);
    const bool repeated = waitUntil([&] { return bar.position() >= 20'000; });
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "Right"}), 0);
    ASSERT_TRUE(repeated) << "no repeats of a key held down";
    EXPECT_EQ(den.seeks().size(), seeks) << "a seek before the key was let go";
    ASSERT_TRUE(waitUntil([&] { return den.seeks().size() == seeks + 1; }));
    const qint64 held = den.seeks().back();
    EXPECT_GE(held, 20'000);
    ASSERT_TRUE(waitUntil([&] { return !bar.scrubbing(); }));
    EXPECT_EQ(den.seeks().size(), seeks + 1) << "more than one seek for a key held down";
    EXPECT_EQ(app.model().zone()->positionMs, held);
}

// The menu entry that has the keys and is highlighted, by its text; empty when none is.
QString highlightedEntry(QQuickWindow& window) {
    QQuickItem* item = focused(window);
    if (item == nullptr || !item->inherits("QQuickMenuItem") ||
        !item->property("highlighted").toBool())
        return {};
    return item->property("text").toString();
}

// Opens a menu with `key` from the control that has the keys (within the item named `opener`):
// its entry `first` is highlighted (the text ends with it), Down goes to the entry `second` (none:
// no second entry), Escape closes the menu and the keys are on the control again.
void expectMenuOpenedByKey(QQuickWindow& window, const std::string& name, const QString& opener,
                           const QString& key, const QString& first, const QString& second) {
    ASSERT_NE(within(focused(window), opener), nullptr) << name << ": " << focusName(window);
    QQuickItem* control = focused(window);
    EXPECT_TRUE(press(window, key, [&] { return highlightedEntry(window).endsWith(first); }))
        << name << ": " << highlightedEntry(window).toStdString() << " highlighted, keys on "
        << (focused(window) ? focused(window)->metaObject()->className() : "nothing");
    if (!second.isEmpty()) {
        EXPECT_TRUE(
            press(window, "Down", [&] { return highlightedEntry(window).endsWith(second); }))
            << name << ": " << highlightedEntry(window).toStdString();
    }
    EXPECT_TRUE(press(window, "Escape", [&] { return focused(window) == control; }))
        << name << ": keys on " << focusName(window);
}

// Every menu that a key opens starts with its first entry highlighted, so that Up and Down move
// from it and Return chooses it: the track, album, queue, playlist, source, zone and output menus,
// the submenu of playlists, the menu bar's menus and the mini player's queue menu.
TEST(LiveDesktopKeys, EveryMenuOpenedByAKeyHighlightsItsFirstEntry) {
    testing::LiveApp app;
    SettingsWindowModel settingsModel(app.model());
    app.window().setProperty("settings", QVariant::fromValue(&settingsModel));
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();
    const QJsonObject album = listOf(app, "api/albums")[0].toObject();
    app.main().openAlbum(album["id"].toInteger());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(clickPlay(app));
    ASSERT_TRUE(waitUntil([&] { return app.visibleItems("queueRow").size() == 3u; }));
    const qint64 playlist = app.createPlaylistOf("Keys", album["id"].toInteger());
    ASSERT_GT(playlist, 0);

    const struct {
        const char* name;
        std::function<void()> page;  // none: the album page
        const char* opener;
        const char* key;
        const char* first;
        const char* second;
    } menus[] = {
        {"a track of the album", {}, "listRow", "Menu", "Play", "Play Next"},
        {"the album's actions", {}, "more", "space", "Play Next", "Add to Queue"},
        {"a track of the queue", {}, "queueList", "Menu", "Play", "Remove"},
        {"the source", {}, "footerLabel", "Return", "This Computer", "Library Settings…"},
        {"the zones", {}, "zonePicker", "space", "(this computer)", ""},
        {"the outputs", {}, "outputMenu", "space", "System Default", "USB DAC (USB)"},
        {"a track of the tracks table", [&] { app.main().select(SidebarItem::tracks()); },
         "trackRows", "shift+F10", "Play", "Play Next"},
        {"an album card", [&] { app.main().select(SidebarItem::albums()); }, "cardButton", "Menu",
         "Play", "Play Next"},
        {"the playlist", [&] { app.main().select(SidebarItem::playlist(playlist)); },
         "playlistMenuButton", "space", "Rename…", "Delete Playlist…"},
    };
    for (const auto& menu : menus) {
        if (menu.page) {
            menu.page();
            ASSERT_TRUE(app.settle()) << menu.name;
        }
        ASSERT_TRUE(startAtTheSearchField(app)) << menu.name;
        ASSERT_TRUE(tabTo(window, menu.opener)) << menu.name;
        expectMenuOpenedByKey(window, menu.name, menu.opener, menu.key, menu.first, menu.second);
    }

    // The playlists' submenu, opened by Right from its entry in a track's menu.
    app.main().openAlbum(album["id"].toInteger());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(startAtTheSearchField(app));
    ASSERT_TRUE(tabTo(window, "listRow"));
    ASSERT_TRUE(press(window, "Menu", [&] { return highlightedEntry(window) == "Play"; }));
    ASSERT_TRUE(testing::downTo(window, "Add to Playlist"));
    EXPECT_TRUE(press(window, "Right", [&] { return highlightedEntry(window) == "Keys"; }))
        << highlightedEntry(window).toStdString();
    ASSERT_TRUE(press(window, "Escape", [&] { return highlightedEntry(window) != "Keys"; }));
    ASSERT_TRUE(press(window, "Escape", [&] { return highlightedEntry(window).isEmpty(); }));

    // The menu bar's menus, opened by their Alt key.
    EXPECT_TRUE(press(window, "alt+q", [&] { return highlightedEntry(window) == "Settings…"; }))
        << highlightedEntry(window).toStdString();
    EXPECT_TRUE(press(window, "Down", [&] { return highlightedEntry(window) == "Quit Quillet"; }));
    ASSERT_TRUE(press(window, "Escape", [&] { return highlightedEntry(window).isEmpty(); }));

    // The mini player's queue.
    testing::LiveMiniPlayer mini(app);
    ASSERT_TRUE(mini.show(3));
    ASSERT_TRUE(tabTo(mini.window(), "queueList"));
    expectMenuOpenedByKey(mini.window(), "a track of the mini player's queue", "queueList", "Menu",
                          "Play", "Remove");
    EXPECT_TRUE(mini.close());
    app.window().setProperty("settings", QVariant());
}

// Opens the menu of the control that has the keys with `key` and chooses its entry `entry`.
bool chooseFromMenu(QQuickWindow& window, const QString& key, const QString& entry) {
    return press(window, key, [&] { return !highlightedEntry(window).isEmpty(); }) &&
           testing::downTo(window, entry) &&
           press(window, "Return", [&] { return highlightedEntry(window).isEmpty(); });
}

// Types `text` where the keys are.
bool type(const QString& text) {
    return QProcess::execute("xdotool", {"type", "--delay", "20", text}) == 0;
}

// Every sheet, prompt and popover gives the keys back to the control that opened it, however it
// closes: Escape, its cancel button pressed by keys, or its own action done (a write, after which
// the list whose row opened it is made anew; a rename; a new playlist). A deleted playlist's
// button goes with its page: the keys go to the sidebar's row that is selected then.
TEST(LiveDesktopKeys, EverySheetGivesTheKeysBackToItsOpenerHoweverItCloses) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    ASSERT_TRUE(app.start());
    QQuickWindow& window = app.window();
    const QJsonObject album = listOf(app, "api/albums")[0].toObject();
    const qint64 playlist = app.createPlaylistOf("Keys", album["id"].toInteger());
    ASSERT_GT(playlist, 0);
    app.main().openAlbum(album["id"].toInteger());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(clickPlay(app));
    ASSERT_TRUE(waitUntil([&] { return app.model().zone() && app.model().zone()->currentTrack; }));

    const auto tagSheet = [&] { return qobject_cast<TagEditorSheetModel*>(app.main().tagSheet()); };
    const auto albumInfo = [&] {
        return qobject_cast<AlbumInfoSheetModel*>(app.main().albumInfoSheet());
    };
    const auto tagsWritten = [&] {
        // A letter more in the field that has the keys, reviewed and written by Return.
        return type("x") &&
               press(window, "Return",
                     [&] { return tagSheet() && tagSheet()->phase() == "reviewing"; }) &&
               press(window, "Return",
                     [&] { return tagSheet() && tagSheet()->phase() == "done"; }) &&
               press(window, "Return", [&] { return tagSheet() == nullptr; });
    };
    const auto cancelPressed = [&] {
        return tabTo(window, "cancelButton") && press(window, "space", [] { return true; });
    };
    const auto escape = [&] { return press(window, "Escape", [] { return true; }); };
    // The row of the tracks table that has the keys; -1 for none.
    const auto tableRow = [&] {
        QQuickItem* row = within(focused(window), "trackRow");
        return row != nullptr ? row->property("index").toInt() : -1;
    };

    const struct {
        const char* name;
        std::function<void()> page;  // none: the page stays
        const char* opener;
        std::function<bool()> open;
        std::function<bool()> close;
        // Whether the keys are back where they belong; none: on the opener.
        std::function<bool()> keysBack;
    } sheets[] = {
        {"the tag editor from a track's menu, Escape",
         {},
         "listRow",
         [&] { return chooseFromMenu(window, "Menu", "Edit Tags…") && tagSheet(); },
         escape,
         {}},
        {"the tag editor from a track's menu, Cancel",
         {},
         "listRow",
         [&] { return chooseFromMenu(window, "Menu", "Edit Tags…") && tagSheet(); },
         cancelPressed,
         {}},
        {"the tag editor from a track's menu, Done after a write",
         {},
         "listRow",
         [&] { return chooseFromMenu(window, "Menu", "Edit Tags…") && tagSheet(); },
         tagsWritten,
         {}},
        {"the tag editor from the album's actions, Cancel",
         {},
         "more",
         [&] { return chooseFromMenu(window, "space", "Edit Album Tags…") && tagSheet(); },
         cancelPressed,
         {}},
        {"the album information from the album's actions, Escape",
         {},
         "more",
         [&] { return chooseFromMenu(window, "space", "Find Album Info…") && albumInfo(); },
         [&] { return waitUntil([&] { return albumInfo()->phase() == "choosing"; }) && escape(); },
         {}},
        {"the signal path popover, Escape",
         {},
         "signalBadge",
         [&] {
             return press(window, "space",
                          [&] { return app.main().playerBar()->showSignalPath(); });
         },
         escape,
         {}},
        {"the focus popover, Escape",
         {},
         "toolbarFocus",
         [&] { return press(window, "space", [&] { return app.main().showFocus(); }); },
         escape,
         {}},
        {"the album information, Done after a write",
         {},
         "more",
         [&] { return chooseFromMenu(window, "space", "Find Album Info…") && albumInfo(); },
         [&] {
             // The fake's release chosen, previewed, written and done by Return.
             if (!waitUntil([&] { return albumInfo()->phase() == "choosing"; })) return false;
             albumInfo()->setSelected("11111111-1111-1111-1111-111111111111");
             return press(window, "Return", [&] { return albumInfo()->phase() == "reviewing"; }) &&
                    press(window, "Return", [&] { return albumInfo()->phase() == "done"; }) &&
                    press(window, "Return", [&] { return albumInfo() == nullptr; });
         },
         {}},
        {"the tag editor from a row of the tracks table, Done after a write",
         [&] { app.main().select(SidebarItem::tracks()); }, "trackRows",
         [&] {
             // The second row (the page's reload after the write makes every row anew).
             return press(window, "Down", [&] { return tableRow() == 1; }) &&
                    chooseFromMenu(window, "shift+F10", "Edit Tags…") && tagSheet();
         },
         tagsWritten, [&] { return tableRow() == 1; }},
        {"the new playlist prompt, Escape",
         {},
         "newPlaylistButton",
         [&] {
             return press(window, "space", [&] { return focusName(window) == "newPlaylistName"; });
         },
         escape,
         {}},
        {"the new playlist prompt, Create",
         {},
         "newPlaylistButton",
         [&] {
             return press(window, "space", [&] { return focusName(window) == "newPlaylistName"; });
         },
         [&] {
             // Made, and its page shown.
             return type("More") &&
                    press(window, "Return", [&] { return app.main().content() == "playlist"; });
         },
         {}},
        {"the rename prompt, Escape",
         [&] { app.main().select(SidebarItem::playlist(playlist)); },
         "playlistMenuButton",
         [&] { return chooseFromMenu(window, "space", "Rename…"); },
         escape,
         {}},
        {"the rename prompt, Rename",
         {},
         "playlistMenuButton",
         [&] { return chooseFromMenu(window, "space", "Rename…"); },
         [&] { return type("Renamed") && press(window, "Return", [] { return true; }); },
         {}},
        {"the delete prompt, Cancel",
         {},
         "playlistMenuButton",
         [&] { return chooseFromMenu(window, "space", "Delete Playlist…"); },
         // Cancel has the keys.
         [&] {
             return focusName(window) == "deleteCancelButton" &&
                    press(window, "space", [] { return true; });
         },
         {}},
        {"the delete prompt, Delete",
         {},
         "playlistMenuButton",
         [&] { return chooseFromMenu(window, "space", "Delete Playlist…"); },
         [&] {
             return tabTo(window, "deleteButton") && press(window, "space", [] { return true; });
         },
         [&] { return within(focused(window), "sidebarRows") != nullptr; }},
    };
    for (const auto& sheet : sheets) {
        if (sheet.page) {
            sheet.page();
            ASSERT_TRUE(app.settle()) << sheet.name;
        }
        // (The keys are on the opener still when the case before had the same one.)
        if (within(focused(window), sheet.opener) == nullptr) {
            ASSERT_TRUE(startAtTheSearchField(app)) << sheet.name;
            ASSERT_TRUE(tabTo(window, sheet.opener)) << sheet.name;
        }
        ASSERT_TRUE(sheet.open()) << sheet.name << ": keys on " << focusName(window);
        ASSERT_TRUE(sheet.close()) << sheet.name << ": keys on " << focusName(window);
        EXPECT_TRUE(waitUntil([&] {
            return !tagSheet() && !albumInfo() &&
                   (sheet.keysBack ? sheet.keysBack()
                                   : within(focused(window), sheet.opener) != nullptr);
        })) << sheet.name
            << ": keys on " << focusName(window) << " (row " << tableRow() << ")";
        // A button that had them from the keyboard shows it again (and takes Space again).
        const QVariant shows = focused(window)->property("visualFocus");
        EXPECT_TRUE(!shows.isValid() || shows.toBool()) << sheet.name << ": no focus shown";
    }
    // The deleted playlist's page went; the albums' row of the sidebar is selected and has them.
    EXPECT_EQ(focused(window)->property("title").toString().toStdString(), "Albums");
}

// The position slider as a screen reader finds it: its range is the track's (0 to 150,000 ms) with
// the arrow keys' step, its value reads as a time ("0:05 of 2:30") beside the elapsed and total
// times, and its Increase and Decrease actions seek the zone a step.
TEST(LiveDesktopAccessibility, ThePositionSliderReadsItsRangeAndTimesAndItsActionsSeek) {
    testing::LiveApp app;
    ASSERT_TRUE(addLongTrack(app.musicFolder()));
    ASSERT_TRUE(app.start());
    testing::NetworkPlayer den(app.model().server().webSocketURL(), "net-den", "Den");
    ASSERT_TRUE(waitUntil([&] { return app.model().zones().size() == 2u; }));
    ASSERT_TRUE(longTrackPausedOnANetworkZone(app));
    testing::AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());

    std::optional<testing::AccessibleFacts> slider;
    ASSERT_TRUE(waitUntil([&] {
        slider = reader.findOne("Position", "slider", {"showing"});
        return slider.has_value();
    }));
    const QString value = "org.a11y.atspi.Value";
    const auto read = [&](const char* name) {
        return reader.property(slider->object, value, name).toDouble();
    };
    EXPECT_EQ(read("MinimumValue"), 0.0);
    EXPECT_EQ(read("MaximumValue"), 150'000.0);
    EXPECT_EQ(read("MinimumIncrement"), 5'000.0);
    EXPECT_EQ(read("CurrentValue"), 0.0);
    EXPECT_EQ(slider->description.toStdString(), "0:00 of 2:30");
    EXPECT_TRUE(reader.findOne("0:00", "label", {"showing"})) << "the elapsed time";
    EXPECT_TRUE(reader.findOne("2:30", "label", {"showing"})) << "the total time";

    const struct {
        const char* action;
        qint64 to;
        const char* text;
    } steps[] = {{"Increase", 5'000, "0:05 of 2:30"},
                 {"Increase", 10'000, "0:10 of 2:30"},
                 {"Decrease", 5'000, "0:05 of 2:30"}};
    for (const auto& step : steps) {
        const std::size_t seeks = den.seeks().size();
        ASSERT_TRUE(reader.act(slider->object, step.action)) << step.action;
        EXPECT_TRUE(waitUntil([&] {
            return den.seeks().size() == seeks + 1 && den.seeks().back() == step.to;
        })) << step.action;
        EXPECT_TRUE(waitUntil([&] {
            const auto now = reader.read(slider->object);
            return now && now->description == step.text && read("CurrentValue") == step.to;
        })) << step.action
            << ": " << reader.read(slider->object)->description.toStdString();
    }
    EXPECT_TRUE(reader.findOne("0:05", "label", {"showing"})) << "the elapsed time";
}

}  // namespace
}  // namespace quillet::app
