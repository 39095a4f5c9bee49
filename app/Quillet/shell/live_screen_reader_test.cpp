// What a screen reader hears of the app: the whole app in this process with the real server, under
// an X server with the accessibility bus (see the ctest entry). Every step goes over the bus, as a
// screen reader's: an object is found by its name, role and states, and worked by its accessible
// action. An output that stops is announced as an alert; the album's credits and the signal path
// are read; every track table and list, and the queue, tells its row count and each row's index
// in it, though only the rows in view exist; the queue says which entry is the chosen one; and Qt's
// accessibility cache holds one object for each item.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleObject>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/live_mini_player_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/Quillet/shell/silent_albums_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

namespace quillet::app {
namespace {

using testing::AccessibilityBusReader;
using testing::AccessibleFacts;
using testing::AccessibleObject;
using testing::albumNamed;
using testing::listOf;
using testing::press;
using testing::shown;
using testing::waitUntil;

// Opens the album and plays it with its page's Play, pressed over the bus, while nothing is
// queued (the player bar's Play is disabled then).
bool playAlbum(testing::LiveApp& app, AccessibilityBusReader& reader, qint64 album) {
    app.main().openAlbum(album);
    if (!app.settle()) return false;
    const auto play = shown(reader, "Play", "push button", {"sensitive"});
    return play && reader.act(play->object, "Press") &&
           waitUntil([&] { return app.model().zone() && app.model().zone()->currentTrack; });
}

// AT-SPI's role of an alert (ATSPI_ROLE_ALERT).
constexpr int kAtspiRoleAlert = 2;

// With a screen reader listening for changes of state (as one listening for alerts does), the
// window also goes without a crash at the end.
TEST(LiveScreenReader, AnOutputThatStopsTakingAudioIsAnnouncedAsAnAlert) {
    enrichment::testing::FakeWebServices web;
    auto failing = playback::testing::usbConverter();
    failing.failAfterFrames = 4096;
    testing::LiveApp app(testing::webServicesAt(web.urls()), true, failing);
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());
    ASSERT_TRUE(reader.listenForShownObjects());

    ASSERT_TRUE(playAlbum(app, reader, listOf(app, "api/albums")[0].toObject()["id"].toInteger()));
    // The bar's error line: an alert named by the player's error, on screen, and announced as
    // showing when it appeared. The device plays as its clock moves, and stops taking audio on
    // the way.
    std::optional<AccessibleFacts> alert;
    ASSERT_TRUE(waitUntil([&] {
        app.playerClock().advance(std::chrono::milliseconds(100));
        alert = reader.findOne(QString::fromStdString(app.player().lastError().value_or("")),
                               "alert message", {"showing"});
        return alert.has_value();
    })) << "no alert on screen";
    const std::string error = app.player().lastError().value_or("");
    EXPECT_EQ(error, "Output device USB DAC stopped taking audio (Input/output error)");
    // An alert for assistive technology (Qt names the role "alert message").
    EXPECT_EQ(reader.roleNumber(alert->object), kAtspiRoleAlert);
    EXPECT_TRUE(waitUntil([&] {
        return std::ranges::find(reader.announcedShowing(), alert->object) !=
               reader.announcedShowing().end();
    })) << "the alert was not announced as showing";

    // The signal path's popover says it too.
    ASSERT_TRUE(press(reader, "Signal Path", "push button"));
    EXPECT_TRUE(shown(reader, QString::fromStdString(error), "label"));
}

// The album "Morning Tones" of the demo library, linked to the (faked) MusicBrainz release whose
// credits the fake web services hold.
void linkMorningTonesToTheRelease(testing::LiveApp& app) {
    for (const char* n : {"1", "2", "3"})
        ASSERT_EQ(QProcess::execute(
                      "metaflac",
                      {"--set-tag=MUSICBRAINZ_ALBUMID=11111111-1111-1111-1111-111111111111",
                       app.musicFolder() +
                           QString("/Aster Quartet/Morning Tones/0%1 - Movement %1.flac").arg(n)}),
                  0);
}

TEST(LiveScreenReader, TheAlbumsCreditsAndTheSignalPathAreRead) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    linkMorningTonesToTheRelease(app);
    ASSERT_TRUE(app.start());
    // Equalised: the path is not bit-perfect, and says why.
    app.player().setEQ({.enabled = true, .low = 3.0, .mid = -2.0, .high = 4.0});
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());

    ASSERT_TRUE(playAlbum(app, reader, albumNamed(app, "Morning Tones")));
    // The credits: the heading, each role's heading, the names (none an artist of the catalogue:
    // text), the detail lines.
    EXPECT_TRUE(shown(reader, "Who made this album", "heading"));
    EXPECT_TRUE(shown(reader, "Credits", "label"));
    for (const char* role : {"COMPOSER", "DESIGN", "PRODUCER", "MUSICIANS"})
        EXPECT_TRUE(shown(reader, role, "heading")) << role;
    for (const char* name : {"alpha", "Delta", "Epsilon", "Zeta"})
        EXPECT_TRUE(shown(reader, name, "label")) << name;
    EXPECT_TRUE(shown(reader, "Track 1", "label"));
    EXPECT_TRUE(shown(reader, "piano, as Zeta Z. · Track 1", "label"));
    // The MusicBrainz link and the refresh are buttons; the refresh asks MusicBrainz again.
    EXPECT_TRUE(shown(reader, "MusicBrainz", "push button"));
    web.forget_requests();
    ASSERT_TRUE(press(reader, "Refresh credits", "push button"));
    EXPECT_TRUE(waitUntil([&] { return !web.requests("/mb/release/").empty(); }));
    // "Credits by track": a button that opens the credits of each track, collapsed until then.
    ASSERT_TRUE(shown(reader, "Credits by track", "push button", {"expandable", "collapsed"},
                      {"expanded"}));
    EXPECT_FALSE(reader.findOne("1. Love Song (Remastered)", "label", {"showing"}));
    ASSERT_TRUE(press(reader, "Credits by track", "push button"));
    EXPECT_TRUE(shown(reader, "Credits by track", "push button", {"expandable", "expanded"}));
    EXPECT_TRUE(shown(reader, "1. Love Song (Remastered)", "label"));
    EXPECT_TRUE(shown(reader, "2. Night River", "label"));
    EXPECT_EQ(reader.find("Producer  Epsilon", "label", {"showing"}).size(), 2u);
    EXPECT_TRUE(shown(reader, "Musicians  Zeta (piano, as Zeta Z.)", "label"));

    // The signal path's popover: the verdict as a heading, each stage's texts and mark, the
    // reasons.
    const auto path = app.model().signalPath();
    ASSERT_TRUE(path.has_value());
    ASSERT_FALSE(path->bitPerfect);
    ASSERT_TRUE(press(reader, "Signal Path", "push button"));
    EXPECT_TRUE(shown(reader, "Not bit-perfect", "heading"));
    EXPECT_TRUE(shown(reader, "Signal Path", "label"));
    EXPECT_TRUE(shown(reader, "SOURCE", "label"));
    for (const auto& node : path->nodes) {
        EXPECT_FALSE(reader.find(QString::fromStdString(node.title), "label", {"showing"}).empty())
            << node.title;
        EXPECT_FALSE(reader.find(QString::fromStdString(node.detail), "label", {"showing"}).empty())
            << node.detail;
    }
    EXPECT_FALSE(reader.find("Lossless", "label", {"showing"}).empty());
    EXPECT_FALSE(reader.find("Not lossless", "label", {"showing"}).empty());
    ASSERT_FALSE(path->reasons.empty());
    for (const std::string& reason : path->reasons)
        EXPECT_TRUE(shown(reader, QString::fromStdString(reason), "label")) << reason;
    QTest::keyClick(&app.window(), Qt::Key_Escape);

    // An album without a release: the error text, and "Try Again".
    app.main().goBack();
    app.main().openAlbum(albumNamed(app, "Glass Fields"));
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(shown(reader,
                      "This album is not linked to a MusicBrainz release yet. Use Find Album "
                      "Info… to choose it, then credits appear here.",
                      "label"));
    EXPECT_TRUE(shown(reader, "Try Again", "push button"));
}

constexpr int kLongAlbumTracks = 80;

// The names of the rows of `view`'s model, in order: the role `role` of each, or `name` of it.
QStringList modelNames(QQuickItem& view, const std::function<QString(int row)>& name) {
    QStringList names;
    const auto* model = view.property("model").value<QAbstractItemModel*>();
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
        names << name(row);
    return names;
}
QString role(QQuickItem& view, int row, const QByteArray& role) {
    const auto* model = view.property("model").value<QAbstractItemModel*>();
    return model->data(model->index(row, 0), int(model->roleNames().key(role))).toString();
}

// Scrolls the view of rows `view` (a ListView) to its last row: a track list scrolls its page.
void scrollToEnd(QQuickItem& view) {
    const int last = view.property("count").toInt() - 1;
    if (view.parentItem()->metaObject()->indexOfMethod("reveal(QVariant)") >= 0)
        QMetaObject::invokeMethod(view.parentItem(), "reveal", Q_ARG(QVariant, last));
    else
        QMetaObject::invokeMethod(&view, "positionViewAtIndex", Q_ARG(int, last), Q_ARG(int, 2));
}

// Checks what the table or list `view` (named `name`, of role `role` on the bus) tells over the bus
// against its model's rows `names`: its row and column counts, and for each of its rows on screen
// (those in view, after the view was scrolled to its end) the index in the model that it tells,
// with the row's name at that index.
void expectPositions(AccessibilityBusReader& reader, QQuickItem& view, const QString& name,
                     const QString& role, const QString& rowRole, const QStringList& names,
                     int columns, const std::string& where) {
    scrollToEnd(view);
    const auto found = shown(reader, name, role);
    ASSERT_TRUE(found) << where << ": no " << role.toStdString() << " " << name.toStdString();
    const auto size = reader.tableSize(found->object);
    ASSERT_TRUE(size) << where << ": no row and column counts";
    EXPECT_EQ(size->first, names.size()) << where;
    EXPECT_EQ(size->second, columns) << where;
    if (names.isEmpty()) return;
    // The last row comes into view.
    std::vector<AccessibleFacts> rows;
    std::map<int, QString> told;
    ASSERT_TRUE(waitUntil([&] {
        rows.clear();
        for (AccessibleFacts& row : reader.childrenOf(found->object, rowRole))
            if (row.states.contains("showing")) rows.push_back(std::move(row));
        told.clear();
        for (const AccessibleFacts& row : rows)
            told[reader.rowAtIndex(found->object, reader.indexInParent(row.object))] = row.name;
        return told.contains(int(names.size()) - 1);
    })) << where
        << ": the last row is not told";
    EXPECT_EQ(told.size(), rows.size()) << where << ": rows that tell the same index";
    for (const auto& [index, rowName] : told) {
        ASSERT_GE(index, 0) << where << ": " << rowName.toStdString();
        ASSERT_LT(index, names.size()) << where << ": " << rowName.toStdString();
        EXPECT_EQ(rowName, names[index]) << where << ": row " << index;
    }
    if (names.size() > 40) {
        EXPECT_LT(rows.size(), names.size()) << where << ": the view makes the rows in view only";
        // A row out of view answers too (Qt's bridge reads the cell it gets without checking
        // that there is one).
        EXPECT_EQ(reader.columnExtentAt(found->object, 0, 0), 1) << where;
    }
}

QQuickItem* onlyVisible(testing::LiveApp& app, const QString& name) {
    const auto found = app.visibleItems(name);
    return found.size() == 1u ? found[0] : nullptr;
}

// The names of the rows of `list` (over the bus) that have `state`.
QStringList rowsWith(AccessibilityBusReader& reader, const AccessibleObject& list,
                     const QString& state) {
    QStringList names;
    for (const AccessibleFacts& row : reader.childrenOf(list, "list item"))
        if (row.states.contains(state)) names << row.name;
    return names;
}

TEST(LiveScreenReader, EveryTrackTableAndListTellsItsCountsAndEachRowsIndex) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    // "Long Album" by "Long Artist", whose tracks "Part 01" to "Part 80" Aster Quartet plays (they
    // appear on Aster Quartet's page too); ten minutes each, so that none ends during the test.
    testing::addSilentAlbums(app.musicFolder(), {.albumArtist = "Long Artist",
                                                 .trackArtist = "Aster Quartet",
                                                 .album = "Long Album",
                                                 .tracks = kLongAlbumTracks,
                                                 .seconds = 600});
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());
    const qint64 longAlbum = albumNamed(app, "Long Album");
    ASSERT_GT(longAlbum, 0);

    // The page's track table (7 columns, rows named by the role "tableName" of its model) or
    // track list (1 column, "listName").
    const auto checkTracks = [&](bool table, const std::string& where) {
        QQuickItem* view = onlyVisible(app, "trackRows");
        ASSERT_NE(view, nullptr) << where;
        const QStringList names = modelNames(
            *view, [&](int row) { return role(*view, row, table ? "tableName" : "listName"); });
        expectPositions(reader, *view, "Tracks", table ? "table" : "list",
                        table ? "row" : "list item", names, table ? 7 : 1, where);
    };
    const auto checkTable = [&](const std::string& where) { checkTracks(true, where); };
    const auto checkList = [&](const std::string& where) { checkTracks(false, where); };

    // The tables: the tracks page, the smart lists, a playlist.
    app.main().select(SidebarItem::tracks());
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* view = onlyVisible(app, "trackRows");
        return view != nullptr && view->property("count").toInt() == kLongAlbumTracks + 9;
    }));
    checkTable("the tracks page");
    // The album page's list, and the queue of its tracks played (and paused: the lists stay as
    // they are).
    ASSERT_TRUE(playAlbum(app, reader, longAlbum));
    ASSERT_TRUE(press(reader, "Pause", "push button"));
    ASSERT_TRUE(waitUntil([&] { return !app.model().isPlaying(); }));
    checkList("the album page");
    for (const auto& [smart, path] : {std::pair{kit::SmartList::mostPlayed, "most-played"},
                                      std::pair{kit::SmartList::recentlyPlayed, "recently-played"},
                                      std::pair{kit::SmartList::recentlyAdded, "recently-added"}}) {
        app.main().select(SidebarItem::smart(smart));
        // A smart list may be empty: its table has no rows to wait for.
        const int count = int(listOf(app, QString("api/smart/") + path).size());
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* view = onlyVisible(app, "trackRows");
            return view != nullptr && view->property("count").toInt() == count &&
                   app.main().content() == "smart";
        })) << path;
        checkTable(std::string("the smart list ") + path);
    }
    app.main().select(SidebarItem::playlist(app.createPlaylistOf("Long", longAlbum)));
    ASSERT_TRUE(app.settle());
    checkTable("a playlist");
    // The lists: an artist's tracks on others' albums, the search results.
    app.main().openArtist(testing::artistNamed(app, "Aster Quartet"));
    ASSERT_TRUE(app.settle());
    checkList("the artist page");
    app.main().goBack();
    app.main().setSearch("Part");
    ASSERT_TRUE(app.settle());
    checkList("the search results");
    app.main().setSearch("");

    // The queue: a list of the album's tracks; the playing entry is the one selected, whichever
    // row has the keys.
    QQuickItem* queue = onlyVisible(app, "queueList");
    ASSERT_NE(queue, nullptr);
    const auto queueName = [&](QQuickItem& view, int row) {
        return role(view, row, "title") + " — " + role(view, row, "artist");
    };
    QStringList names = modelNames(*queue, [&](int row) { return queueName(*queue, row); });
    ASSERT_EQ(names.size(), kLongAlbumTracks);
    expectPositions(reader, *queue, "Up Next", "list", "list item", names, 1, "the queue");
    const auto upNext = shown(reader, "Up Next", "list");
    ASSERT_TRUE(upNext);
    // Rows near the end, in view: "Part 76" played, "Part 78" clicked.
    const QString played = names[75];
    const QString clicked = names[77];
    ASSERT_TRUE(press(reader, played, "list item"));
    ASSERT_TRUE(waitUntil([&] { return app.model().zone()->currentTrack->title == "Part 76"; }));
    // (The queue's rows are made anew for the new state: back to the end.)
    ASSERT_TRUE(waitUntil([&] {
        scrollToEnd(*queue);
        return std::ranges::any_of(app.visibleItems("queueRow"), [](const QQuickItem* row) {
            return row->property("title") == "Part 80";
        });
    }));
    EXPECT_TRUE(waitUntil([&] {
        return rowsWith(reader, upNext->object, "selected") == QStringList{played};
    })) << rowsWith(reader, upNext->object, "selected").join(", ").toStdString();
    // A click on another row gives it the keys; the playing one stays the one selected.
    QQuickItem* other = nullptr;
    for (QQuickItem* row : app.visibleItems("queueRow"))
        if (row->property("title").toString() == "Part 78") other = row;
    ASSERT_NE(other, nullptr);
    app.click(*other);
    EXPECT_TRUE(waitUntil([&] {
        return rowsWith(reader, upNext->object, "focused") == QStringList{clicked};
    })) << rowsWith(reader, upNext->object, "focused").join(", ").toStdString();
    EXPECT_EQ(rowsWith(reader, upNext->object, "selected").join(", "), played);

    // The mini player's queue, the same.
    testing::LiveMiniPlayer mini(app);
    ASSERT_TRUE(mini.show(kLongAlbumTracks));
    const auto miniQueues = testing::visibleItemsIn(mini.window(), "queueList");
    ASSERT_EQ(miniQueues.size(), 1u);
    QQuickItem* miniQueue = miniQueues[0];
    names = modelNames(*miniQueue, [&](int row) { return queueName(*miniQueue, row); });
    expectPositions(reader, *miniQueue, "Up Next", "list", "list item", names, 1,
                    "the mini player's queue");
    const auto miniNext = shown(reader, "Up Next", "list");
    ASSERT_TRUE(miniNext);
    EXPECT_EQ(rowsWith(reader, miniNext->object, "selected").join(", "), played);
    ASSERT_TRUE(mini.close());
}

// An object that Qt's accessibility cache holds for nothing, to learn the newest id.
class Marker final : public QAccessibleObject {
  public:
    explicit Marker(QObject* object) : QAccessibleObject(object) {}
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return {}; }
};

// The ids under which Qt's accessibility cache holds an object for each item (or other object).
// The cache hands out its ids one after another from 2^31 on: every id in use lies between that and
// the one a new object gets.
std::map<QObject*, std::vector<QAccessible::Id>> cachedIds() {
    QObject owner;
    const QAccessible::Id newest = QAccessible::registerAccessibleInterface(new Marker(&owner));
    std::map<QObject*, std::vector<QAccessible::Id>> ids;
    for (QAccessible::Id id = QAccessible::Id(1u << 31); id < newest; ++id)
        if (QAccessibleInterface* held = QAccessible::accessibleInterface(id);
            held != nullptr && held->object() != nullptr)
            ids[held->object()].push_back(id);
    QAccessible::deleteAccessibleInterface(newest);
    return ids;
}

// Qt's accessibility cache holds one object for each item, and hands out that one for it: a debug
// build of Qt stops the program (an assertion of the cache) when a second one is put in.
TEST(LiveScreenReader, QtsAccessibilityCacheHoldsOneObjectForEachItem) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    ASSERT_TRUE(app.start());
    AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());
    // A screen reader reads the album page and the player, and presses buttons.
    ASSERT_TRUE(playAlbum(app, reader, listOf(app, "api/albums")[0].toObject()["id"].toInteger()));
    ASSERT_TRUE(press(reader, "Shuffle", "check box"));
    ASSERT_TRUE(press(reader, "Signal Path", "push button"));
    reader.tree();

    std::size_t items = 0;
    for (const auto& [object, ids] : cachedIds()) {
        ++items;
        EXPECT_EQ(ids.size(), 1u) << object->metaObject()->className() << " \""
                                  << object->objectName().toStdString() << "\" is held "
                                  << ids.size() << " times";
        EXPECT_EQ(QAccessible::queryAccessibleInterface(object),
                  QAccessible::accessibleInterface(ids.front()))
            << object->metaObject()->className();
    }
    EXPECT_GT(items, 100u) << "the walk met few objects";
}

}  // namespace
}  // namespace quillet::app
