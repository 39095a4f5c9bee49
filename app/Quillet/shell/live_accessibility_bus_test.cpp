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
#include <QTest>

#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/network_player_fixture.hpp"

namespace quillet::app {
namespace {

using testing::AccessibilityBusReader;
using testing::AccessibleFacts;
using testing::waitUntil;

std::string describe(const std::optional<AccessibleFacts>& facts) {
    if (!facts) return "none";
    return (facts->name + " (" + facts->role + ": " + facts->states.join(", ") + ")").toStdString();
}

// The one object named `name` of role `role` that is on screen, once there is one; it has all of
// `states` and none of `without`.
std::optional<AccessibleFacts> shown(AccessibilityBusReader& reader, const QString& name,
                                     const QString& role, const QStringList& states = {},
                                     const QStringList& without = {}) {
    std::optional<AccessibleFacts> found;
    waitUntil([&] {
        found = reader.findOne(name, role, QStringList(states) << "showing");
        return found && std::ranges::none_of(without, [&](const QString& state) {
                   return found->states.contains(state);
               });
    });
    return found && std::ranges::none_of(
                        without, [&](const QString& s) { return found->states.contains(s); })
               ? found
               : std::nullopt;
}

// Asks the one object on screen named `name` of role `role` for its press action.
bool press(AccessibilityBusReader& reader, const QString& name, const QString& role) {
    const auto found = shown(reader, name, role);
    return found && reader.act(found->object, "Press");
}

QJsonArray list(testing::LiveApp& app, const QString& path) {
    const QJsonDocument reply = QJsonDocument::fromJson(app.get(path));
    return reply.isArray() ? reply.array() : reply.object()["items"].toArray();
}

// Plays the catalogue's first album with its page's Play; gives its tracks.
QJsonArray playFirstAlbum(testing::LiveApp& app) {
    const qint64 album = list(app, "api/albums")[0].toObject()["id"].toInteger();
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
    ASSERT_TRUE(shown(reader, "Artists", "list item", {"selectable"}, {"selected"}));
    ASSERT_TRUE(press(reader, "Artists", "list item"));
    ASSERT_TRUE(waitUntil([&] { return app.main().content() == "artists"; }));
    EXPECT_TRUE(shown(reader, "Artists", "list item", {"selected"}));
    EXPECT_TRUE(shown(reader, "Albums", "list item", {}, {"selected"}));
    // The favourites playlist, a row of the same list.
    EXPECT_TRUE(shown(reader, "Favorites", "list item", {"selectable"}));

    // An artist's cell: a button named by the artist with its count; its press action opens the
    // artist's page.
    const QJsonArray artists = list(app, "api/artists");
    ASSERT_EQ(artists.size(), 3);
    const QJsonObject artist = artists[1].toObject();
    const auto cell = shown(reader, artist["name"].toString(), "push button");
    ASSERT_TRUE(cell) << describe(cell);
    EXPECT_EQ(cell->description, "1 albums");
    ASSERT_TRUE(reader.act(cell->object, "Press"));
    ASSERT_TRUE(waitUntil([&] { return app.main().depth() == 1; }));
    EXPECT_EQ(app.main().routeKind(0), "artist");
    EXPECT_EQ(app.main().path()[0].id(), artist["id"].toInteger());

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

    // Nothing plays: the bar says so.
    EXPECT_TRUE(shown(reader, "Not playing", "label"));

    // An album played through its page's Play.
    const QJsonArray tracks = playFirstAlbum(app);
    ASSERT_EQ(tracks.size(), 3);
    ASSERT_TRUE(waitUntil([&] { return app.model().isPlaying(); }));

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

}  // namespace
}  // namespace quillet::app
