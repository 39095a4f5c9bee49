// The library worked as a screen reader works it: the whole app in this process with the real
// server on the demo library, under an X server with the accessibility bus (see the ctest entry).
// Every step goes over the bus: an object is found by its name, role and states, and worked by its
// accessible action, never by a click or a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/live_mini_player_fixture.hpp"
#include "app/Quillet/shell/network_player_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

namespace quillet::app {
namespace {

using testing::AccessibilityBusReader;
using testing::AccessibleFacts;
using testing::listOf;
using testing::press;
using testing::shown;
using testing::waitUntil;

std::string describe(const std::optional<AccessibleFacts>& facts) {
    if (!facts) return "none";
    return (facts->name + " (" + facts->role + ": " + facts->states.join(", ") + ")").toStdString();
}

// Plays the catalogue's first album with its page's Play; gives its tracks.
QJsonArray playFirstAlbum(testing::LiveApp& app) {
    const qint64 album = listOf(app, "api/albums")[0].toObject()["id"].toInteger();
    app.main().openAlbum(album);
    app.settle();
    const auto play = app.visibleItems("play");
    if (play.size() != 1u || !waitUntil([&] { return play[0]->isEnabled(); })) return {};
    app.click(*play[0]);
    return QJsonDocument::fromJson(app.get(QString("api/albums/%1").arg(album)))
        .object()["tracks"]
        .toArray();
}

TEST(LiveAccessibility, TheLibraryIsBrowsedThroughTheAccessibilityBus) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());

    // The sidebar: a list whose selected row is announced as selected; a row's press action
    // selects it and the page follows.
    ASSERT_TRUE(shown(reader, "Sidebar", "list"));
    ASSERT_TRUE(shown(reader, "Albums", "list item", {"selected"}));
    // The albums grid: a link for each album, named by its title and artist.
    const QJsonArray albums = listOf(app, "api/albums");
    ASSERT_EQ(albums.size(), 3);
    const auto cardName = [](const QJsonObject& album) {
        return album["title"].toString() + " \u2014 " +
               album["artist"].toObject()["name"].toString();
    };
    for (const auto& album : albums)
        EXPECT_TRUE(shown(reader, cardName(album.toObject()), "link")) << "the albums grid";
    ASSERT_TRUE(shown(reader, "Artists", "list item", {"selectable"}, {"selected"}));
    ASSERT_TRUE(press(reader, "Artists", "list item"));
    ASSERT_TRUE(waitUntil([&] { return app.main().content() == "artists"; }));
    EXPECT_TRUE(shown(reader, "Artists", "list item", {"selected"}));
    EXPECT_TRUE(shown(reader, "Albums", "list item", {}, {"selected"}));
    // The favourites playlist, a row of the same list.
    EXPECT_TRUE(shown(reader, "Favorites", "list item", {"selectable"}));

    // An artist's cell: a button named by the artist with its count; its press action opens the
    // artist's page.
    const QJsonArray artists = listOf(app, "api/artists");
    ASSERT_EQ(artists.size(), 3);
    const QJsonObject artist = artists[1].toObject();
    const auto cell = shown(reader, artist["name"].toString(), "push button");
    ASSERT_TRUE(cell) << describe(cell);
    EXPECT_EQ(cell->description, "1 albums");
    ASSERT_TRUE(reader.act(cell->object, "Press"));
    ASSERT_TRUE(waitUntil([&] { return app.main().depth() == 1; }));
    EXPECT_EQ(app.main().routeKind(0), "artist");
    EXPECT_EQ(app.main().path()[0].id(), artist["id"].toInteger());
    // The artist's album on that page: its link's press action opens it.
    QJsonObject artistsAlbum;
    for (const auto& album : albums)
        if (album.toObject()["artist"].toObject()["id"] == artist["id"])
            artistsAlbum = album.toObject();
    ASSERT_FALSE(artistsAlbum.isEmpty());
    ASSERT_TRUE(press(reader, cardName(artistsAlbum), "link"));
    ASSERT_TRUE(waitUntil([&] { return app.main().depth() == 2; }));
    EXPECT_EQ(app.main().routeKind(1), "album");
    EXPECT_EQ(app.main().path()[1].id(), artistsAlbum["id"].toInteger());

    // A genre's row: a button named by the genre with its counts; its press action opens the
    // genre's page.
    ASSERT_TRUE(press(reader, "Genres", "list item"));
    ASSERT_TRUE(waitUntil([&] { return app.main().content() == "genres"; }));
    ASSERT_EQ(app.main().depth(), 0);
    const auto jazz = shown(reader, "Jazz", "push button");
    ASSERT_TRUE(jazz) << describe(jazz);
    EXPECT_EQ(jazz->description, "1 albums · 3 tracks");
    ASSERT_TRUE(reader.act(jazz->object, "Press"));
    ASSERT_TRUE(waitUntil([&] { return app.main().depth() == 1; }));
    EXPECT_EQ(app.main().routeKind(0), "genre");

    // The headings of a page: an album's title, the sections of For You (the demo library's
    // albums are new, never played), with their reasons.
    app.main().openAlbum(listOf(app, "api/albums")[0].toObject()["id"].toInteger());
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(
        shown(reader, listOf(app, "api/albums")[0].toObject()["title"].toString(), "heading"));
    ASSERT_TRUE(press(reader, "For You", "list item"));
    ASSERT_TRUE(waitUntil([&] { return app.main().content() == "forYou"; }));
    EXPECT_TRUE(shown(reader, "New in your library", "heading"));
    EXPECT_TRUE(
        shown(reader, "Added to your library in the last 30 days and not played yet.", "label"));

    // The source footer: the source's button with its state, and its menu with the source in
    // use checked.
    const auto footer = shown(reader, "This Computer", "push button");
    ASSERT_TRUE(footer) << describe(footer);
    EXPECT_EQ(footer->description, "9 tracks · 3 albums");
    ASSERT_TRUE(reader.act(footer->object, "Press"));
    EXPECT_TRUE(shown(reader, "This Computer", "menu item", {"checked"})) << "the source in use";
    QTest::keyClick(&app.window(), Qt::Key_Escape);
}

TEST(LiveAccessibility, ThePlayerReadsItsStatesAndIsWorkedThroughTheAccessibilityBus) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());

    // Nothing plays: the bar says so, and its Play button is disabled (not sensitive).
    EXPECT_TRUE(shown(reader, "Not playing", "label"));
    EXPECT_TRUE(shown(reader, "Play", "push button", {}, {"enabled", "sensitive"}));

    // An album played through its page's Play.
    const QJsonArray tracks = playFirstAlbum(app);
    ASSERT_EQ(tracks.size(), 3);
    ASSERT_TRUE(waitUntil([&] { return app.model().isPlaying(); }));

    EXPECT_TRUE(shown(reader, "Pause", "push button", {"enabled", "sensitive"}));
    // The bar names what plays: the title, and the artist with the album.
    const QJsonObject first = tracks[0].toObject();
    EXPECT_TRUE(shown(reader, first["title"].toString(), "label"));
    EXPECT_TRUE(
        shown(reader, first["artist"].toString() + " — " + first["album"].toString(), "label"));

    // Shuffle: a check box that is checked once the zone shuffles.
    ASSERT_TRUE(shown(reader, "Shuffle", "check box", {}, {"checked"}));
    std::optional<AccessibleFacts> shuffle;
    for (const auto& facts : reader.find("Shuffle", "check box", {"showing"}))
        shuffle = facts;
    ASSERT_TRUE(shuffle);
    ASSERT_TRUE(reader.act(shuffle->object, "Press"));
    EXPECT_TRUE(shown(reader, "Shuffle", "check box", {"checked"}));
    EXPECT_TRUE(waitUntil([&] { return app.model().zone()->shuffle; }));

    // Repeat: its mode in its name, checked while it repeats; each press goes to the next mode.
    const struct {
        const char* before;
        const char* after;
        bool on;
    } repeats[] = {{"Repeat: Off", "Repeat: All", true},
                   {"Repeat: All", "Repeat: One", true},
                   {"Repeat: One", "Repeat: Off", false}};
    for (const auto& repeat : repeats) {
        ASSERT_TRUE(press(reader, repeat.before, "check box")) << repeat.before;
        EXPECT_TRUE(shown(reader, repeat.after, "check box",
                          repeat.on ? QStringList{"checked"} : QStringList{},
                          repeat.on ? QStringList{} : QStringList{"checked"}))
            << repeat.after;
    }

    // The queue: a list whose rows are the album's tracks, the playing one said so; a row's press
    // action plays it.
    ASSERT_TRUE(shown(reader, "Up Next", "list"));
    const QJsonObject second = tracks[1].toObject();
    const auto secondRow = shown(
        reader, second["title"].toString() + " — " + second["artist"].toString(), "list item");
    ASSERT_TRUE(secondRow) << describe(secondRow);
    EXPECT_EQ(secondRow->description, "");
    ASSERT_TRUE(reader.act(secondRow->object, "Press"));
    ASSERT_TRUE(waitUntil([&] {
        return app.model().zone()->currentTrack &&
               app.model().zone()->currentTrack->id == second["id"].toInteger();
    }));
    const auto playing = shown(
        reader, second["title"].toString() + " — " + second["artist"].toString(), "list item");
    ASSERT_TRUE(playing);
    EXPECT_TRUE(waitUntil([&] {
        const auto now = reader.read(playing->object);
        return now && now->description == "Playing";
    }));

    // The zone picker's menu: this computer's zone checked. The output menu: the chosen output
    // ("System Default") checked, the device not.
    ASSERT_TRUE(press(reader, "Zone: which player to control", "push button"));
    EXPECT_TRUE(shown(reader, QString::fromStdString(app.model().zone()->name) + " (this computer)",
                      "menu item", {"checked"}));
    QTest::keyClick(&app.window(), Qt::Key_Escape);
    std::optional<AccessibleFacts> output;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& facts : reader.tree())
            if (facts.name.startsWith("Output: ") && facts.states.contains("showing"))
                output = facts;
        return output.has_value();
    }));
    ASSERT_TRUE(reader.act(output->object, "Press"));
    EXPECT_TRUE(shown(reader, "System Default", "menu item", {"checked"}));
    const auto device = shown(reader, "USB DAC (USB)", "menu item", {}, {"checked"});
    ASSERT_TRUE(device);
    // Choosing the device by its press action checks it.
    ASSERT_TRUE(reader.act(device->object, "Press"));
    ASSERT_TRUE(waitUntil([&] { return app.player().deviceUID().has_value(); }));
    ASSERT_TRUE(press(reader, "Output: USB DAC", "push button"));
    EXPECT_TRUE(shown(reader, "USB DAC (USB)", "menu item", {"checked"}));
    EXPECT_TRUE(shown(reader, "System Default", "menu item", {}, {"checked"}));
    QTest::keyClick(&app.window(), Qt::Key_Escape);
}

// A control that was in the tree while hidden (the heart and the signal badge before anything
// plays) is met anew when it shows: a screen reader that read the tree before keeps what it
// learned of each object then, and an object that had no place on the screen then offered no
// place at all.
TEST(LiveAccessibility, ControlsThatAppearLaterAreMetAnewWithTheirPlace) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    testing::NetworkPlayer den(app.model().server().webSocketURL(), "net-den", "Den");
    ASSERT_TRUE(waitUntil([&] { return app.model().zones().size() == 2u; }));
    app.model().setSelectedZoneId(std::string("net-den"));

    // What a screen reader learns first: the hidden heart and badge, without a place.
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());
    std::map<QString, testing::AccessibleObject> before;
    for (const QString name : {"Add to Favorites", "Signal Path"}) {
        const auto hidden = reader.findOne(name, "push button");
        ASSERT_TRUE(hidden) << name.toStdString();
        EXPECT_FALSE(hidden->states.contains("showing")) << name.toStdString();
        EXPECT_FALSE(reader.extents(hidden->object)) << name.toStdString();
        before[name] = hidden->object;
    }
    ASSERT_TRUE(reader.listenForAddedObjects());

    // An album played on the network zone.
    playFirstAlbum(app);
    ASSERT_TRUE(waitUntil([&] { return app.model().zone() && app.model().zone()->currentTrack; }));

    // Each is announced as a new object, on screen where the window draws it.
    const QRect window = app.window().geometry();
    for (const auto& [name, hidden] : before) {
        const auto appeared = shown(reader, name, "push button");
        ASSERT_TRUE(appeared) << name.toStdString();
        EXPECT_NE(appeared->object, hidden)
            << name.toStdString() << ": the reader keeps the object it met hidden, without a place";
        EXPECT_TRUE(waitUntil([&] {
            return std::ranges::find(reader.added(), appeared->object) != reader.added().end();
        })) << name.toStdString()
            << ": not announced as added";
        const auto place = reader.extents(appeared->object);
        ASSERT_TRUE(place) << name.toStdString();
        EXPECT_TRUE(window.contains(*place)) << name.toStdString();
        EXPECT_GT(place->width(), 0);
    }
}

// The objects on screen whose actions name "Press" more than once, or that offer it after another
// action than their own (a switch's "Toggle"): "name (role): actions", one a line. A reader that
// does an object's first action would only focus a row that offers "SetFocus" first.
std::string pressActionFaults(AccessibilityBusReader& reader) {
    QStringList faults;
    for (const AccessibleFacts& facts : reader.tree(true)) {
        if (!facts.states.contains("showing")) continue;
        const QStringList actions = reader.actions(facts.object);
        if (!actions.contains("Press")) continue;
        const bool ownFirst = actions.first() == "Press" || actions.first() == "Toggle";
        if (actions.count("Press") > 1 || !ownFirst)
            faults << facts.name + " (" + facts.role + "): " + actions.join(", ");
    }
    return faults.join('\n').toStdString();
}

// Every object that offers the press action offers it once, first (a switch: after its toggle),
// and pressing it does its work once: a control that has a press action of its own beside the one
// of its kind (a link, a button, or a button of Qt Quick Controls, which the app's bridge clicks)
// would list it twice or run twice. Every kind of row is on one of the pages walked: the sidebar's
// and the queue's, the album page's track list and the tracks page's table, the artists' cells,
// the genres' rows, the album cards and the mini player's queue.
TEST(LiveAccessibility, EveryPressActionIsOfferedOnceFirstAndRunsOnce) {
    // The album's credits come from the (faked) MusicBrainz release that its files name; the
    // release credits Delta with the design, whom a track of another album makes a catalogue
    // artist, so that the credits show Delta as a link.
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    const QString music = app.musicFolder();
    for (const char* n : {"1", "2", "3"})
        ASSERT_EQ(
            QProcess::execute(
                "metaflac",
                {"--set-tag=MUSICBRAINZ_ALBUMID=11111111-1111-1111-1111-111111111111",
                 music + QString("/Aster Quartet/Morning Tones/0%1 - Movement %1.flac").arg(n)}),
            0);
    ASSERT_EQ(QProcess::execute("metaflac",
                                {"--remove-tag=ARTIST", "--set-tag=ARTIST=Delta",
                                 music + "/The Low Tides/Harbour Lights/03 - Movement 3.flac"}),
              0);
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());

    qint64 morning = 0;
    for (const auto& album : listOf(app, "api/albums"))
        if (album.toObject()["title"] == "Morning Tones")
            morning = album.toObject()["id"].toInteger();
    ASSERT_NE(morning, 0);
    app.main().openAlbum(morning);
    ASSERT_TRUE(app.settle());
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);
    ASSERT_TRUE(waitUntil([&] { return app.visibleItems("queueRow").size() == 3u; }));

    // The album page with its header's link, the credits' link and the track list; the queue,
    // the player bar with its heart and the sidebar beside it.
    EXPECT_EQ(pressActionFaults(reader), "") << "on the album page";
    // Each link opens its artist's page once.
    std::map<QString, qint64> artists;
    for (const auto& artist : listOf(app, "api/artists"))
        artists[artist.toObject()["name"].toString()] = artist.toObject()["id"].toInteger();
    for (const QString name : {"Aster Quartet", "Delta"}) {
        ASSERT_TRUE(press(reader, name, "link")) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return app.main().depth() > 1; })) << name.toStdString();
        ASSERT_TRUE(app.settle());
        EXPECT_EQ(app.main().depth(), 2) << name.toStdString() << ": opened more than once";
        EXPECT_EQ(app.main().routeKind(1), "artist");
        EXPECT_EQ(app.main().path()[1].id(), artists[name]) << name.toStdString();
        while (app.main().depth() > 1)
            app.main().goBack();
        ASSERT_TRUE(app.settle());
    }
    // The player bar's heart, a button that the app's bridge clicks: pressed once, the track is
    // a favourite (twice, it would not be).
    ASSERT_TRUE(press(reader, "Add to Favorites", "push button"));
    EXPECT_TRUE(shown(reader, "Remove from Favorites", "push button"));
    for (const SidebarItem& page :
         {SidebarItem::albums(), SidebarItem::tracks(), SidebarItem::artists(),
          SidebarItem::genres(), SidebarItem::forYou()}) {
        app.main().select(page);
        ASSERT_TRUE(app.settle());
        EXPECT_EQ(pressActionFaults(reader), "")
            << "on the page " << app.main().content().toStdString();
    }
    // The search results, with an artist's link and an album's card.
    app.main().setSearch("Aster");
    ASSERT_TRUE(shown(reader, "Aster Quartet", "link"));
    ASSERT_TRUE(shown(reader, "Morning Tones \u2014 Aster Quartet", "link"));
    EXPECT_EQ(pressActionFaults(reader), "") << "in the search results";
    app.main().setSearch("");
    ASSERT_TRUE(app.settle());
    testing::LiveMiniPlayer mini(app);
    ASSERT_TRUE(mini.show(3));
    EXPECT_EQ(pressActionFaults(reader), "") << "in the mini player";
    ASSERT_TRUE(mini.close());
}

}  // namespace
}  // namespace quillet::app
