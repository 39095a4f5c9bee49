// The track views as a keyboard and screen-reader user meets them: the whole app in this process
// with the real server on the demo library, under an X server with the accessibility bus, so that
// Qt's bridge to it is on (see the ctest entry). The tracks page's table, the album page's list and
// a playlist's table are found over the bus with their rows named by their texts, walked with real
// key events from the page's Tab chain, and played by a row's press action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/navigation.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app {
namespace {

using testing::AccessibilityBusReader;
using testing::AccessibleFacts;
using testing::AccessibleObject;
using testing::waitUntil;

// The names of the rows of `view` (a table or list) that have `state`.
QStringList rowsWith(AccessibilityBusReader& bus, const AccessibleObject& view,
                     const QString& rowRole, const QString& state) {
    QStringList names;
    for (const AccessibleFacts& row : bus.childrenOf(view, rowRole))
        if (row.states.contains(state)) names << row.name;
    return names;
}

QStringList namesOf(const std::vector<AccessibleFacts>& rows) {
    QStringList names;
    for (const AccessibleFacts& row : rows)
        names << row.name;
    return names;
}

// The one view named Tracks of `role` ("table", "list") that is on screen; none when there is
// none or several.
std::optional<AccessibleObject> tracksView(AccessibilityBusReader& bus, const QString& role) {
    const auto found = bus.findOne("Tracks", role, {"showing"});
    return found ? std::optional(found->object) : std::nullopt;
}

// Presses Tab until the keys are on a row named `rowName` (object name) of the window; false
// when a round of the whole window never reaches one.
bool tabTo(QQuickWindow& window, const QString& rowName) {
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        const QQuickItem* focus = window.activeFocusItem();
        if (focus != nullptr && focus->objectName() == rowName) return true;
    }
    return false;
}

// The title and artist of what the zone plays, "" when nothing.
std::string playing(AppModel& model) {
    const auto* zone = model.zone();
    if (zone == nullptr || !zone->currentTrack) return {};
    return zone->currentTrack->title + ", " + zone->currentTrack->artist;
}

TEST(LiveWindow, TrackViewsByKeysAndOverTheAccessibilityBus) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(QAccessible::isActive())
        << "Qt's accessibility bridge is off: run under an X server and a session bus with the "
           "accessibility bus (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)";
    AccessibilityBusReader bus;
    ASSERT_TRUE(bus.connected());
    QQuickWindow& window = app.window();
    window.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window.isActive(); }));

    // The tracks page: a table of its nine rows, each named by its texts.
    app.main().select(SidebarItem::tracks());
    ASSERT_TRUE(app.settle());
    const auto table = tracksView(bus, "table");
    ASSERT_TRUE(table.has_value()) << "no table named Tracks over the accessibility bus";
    const QStringList rows = namesOf(bus.childrenOf(*table, "row"));
    EXPECT_EQ(rows.size(), 9) << rows.join(" | ").toStdString();
    for (const char* name : {"Movement 1, Aster Quartet, Morning Tones, 0:08, 16/44.1",
                             "Movement 2, Aster Quartet, Morning Tones, 0:08, 16/44.1",
                             "Movement 3, The Low Tides, Harbour Lights, 0:08, 16/44.1"})
        EXPECT_TRUE(rows.contains(name)) << name << " in " << rows.join(" | ").toStdString();

    // Tab comes to its first row; the arrows choose, Shift extends; the bus reads the selection
    // and the row with the keys.
    ASSERT_TRUE(tabTo(window, "trackRow"));
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down, Qt::ShiftModifier);
    const QStringList chosen{"Movement 2, Aster Quartet, Morning Tones, 0:08, 16/44.1",
                             "Movement 3, Aster Quartet, Morning Tones, 0:08, 16/44.1"};
    EXPECT_TRUE(waitUntil([&] {
        QStringList selected = rowsWith(bus, *table, "row", "selected");
        selected.sort();
        return selected == chosen;
    }));
    EXPECT_EQ(rowsWith(bus, *table, "row", "focused"), QStringList{chosen[1]});
    // Return plays from the selection's first row.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return playing(app.model()) == "Movement 2, Aster Quartet"; }))
        << playing(app.model());
    // A row's press action plays from it.
    const auto tableRows = bus.childrenOf(*table, "row");
    const auto pressed = std::ranges::find_if(tableRows, [](const AccessibleFacts& row) {
        return row.name.startsWith("Movement 3, The Low Tides");
    });
    ASSERT_NE(pressed, tableRows.end());
    ASSERT_TRUE(bus.act(pressed->object, "Press"));
    EXPECT_TRUE(waitUntil([&] { return playing(app.model()) == "Movement 3, The Low Tides"; }))
        << playing(app.model());

    // The album page: a list of its three rows; Tab from the header reaches them, End goes to
    // the last, Return plays it; a row's press action plays from that row.
    const QJsonArray albums =
        QJsonDocument::fromJson(app.get("api/albums?sort=title")).object()["items"].toArray();
    ASSERT_FALSE(albums.isEmpty());
    const QJsonObject glass = albums.first().toObject();
    ASSERT_EQ(glass["title"].toString(), "Glass Fields");
    app.main().openAlbum(glass["id"].toInteger());
    ASSERT_TRUE(app.settle());
    const auto list = tracksView(bus, "list");
    ASSERT_TRUE(list.has_value()) << "no list named Tracks over the accessibility bus";
    EXPECT_EQ(namesOf(bus.childrenOf(*list, "list item")),
              (QStringList{"1, Movement 1, 0:08, 16/44.1", "2, Movement 2, 0:08, 16/44.1",
                           "3, Movement 3, 0:08, 16/44.1"}));
    ASSERT_TRUE(tabTo(window, "listRow"));
    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_TRUE(waitUntil([&] {
        return rowsWith(bus, *list, "list item", "focused") ==
               QStringList{"3, Movement 3, 0:08, 16/44.1"};
    }));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return playing(app.model()) == "Movement 3, Mira Vale"; }))
        << playing(app.model());
    const auto second = bus.childrenOf(*list, "list item").at(1);
    ASSERT_TRUE(bus.act(second.object, "Press"));
    EXPECT_TRUE(waitUntil([&] { return playing(app.model()) == "Movement 2, Mira Vale"; }))
        << playing(app.model());

    // A playlist of that album: its table, and a row taken out of it through the menu key.
    const qint64 playlist = app.createPlaylistOf("Keys", glass["id"].toInteger());
    ASSERT_GT(playlist, 0);
    app.main().select(SidebarItem::playlist(playlist));
    ASSERT_TRUE(app.settle());
    auto tracks = tracksView(bus, "table");
    ASSERT_TRUE(tracks.has_value());
    EXPECT_EQ(bus.childrenOf(*tracks, "row").size(), 3u);
    ASSERT_TRUE(tabTo(window, "trackRow"));
    QTest::keyClick(&window, Qt::Key_Menu);
    const auto remove = [&] { return bus.findOne("Remove from Playlist", "menu item"); };
    ASSERT_TRUE(waitUntil([&] { return remove().has_value(); }));
    // Play (highlighted as the menu opens), Play Next, Add to Queue, Add to Playlist, Remove from
    // Playlist.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        tracks = tracksView(bus, "table");
        return tracks && bus.childrenOf(*tracks, "row").size() == 2u;
    })) << "the first row left the playlist";
    // The keys are back on the table.
    EXPECT_TRUE(waitUntil([&] {
        const QQuickItem* focus = window.activeFocusItem();
        return focus != nullptr && focus->objectName() == "trackRow";
    }));
}

}  // namespace
}  // namespace quillet::app
