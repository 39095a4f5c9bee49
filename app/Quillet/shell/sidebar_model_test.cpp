/*
 * Runs the model against a stub HTTP server and fake library actions whose playlists counter the
 * tests can set by hand. A typical test registers a reply, changes the counter and calls loadNow,
 * which returns once the outcome shows, then compares rows, selection and the requests sent. What
 * must not happen is checked after a pause of 100 ms, in places after a probe request has been
 * answered too. With eight fixed rows, the first playlist is row 8.
 */
#include "app/Quillet/shell/sidebar_model.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/playlist_records_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::schemas::PlaylistKind;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// Id 9 also lands in row 9 here (8 fixed rows + index 1), which is chance: id 3 is in row 8, and a
// reply in the other order moves id 9 to row 8.
const QByteArray twoPlaylists = testing::json(std::vector{
    testing::playlist(3, "Favorites", PlaylistKind::favorites, 4),
    testing::playlist(9, "Empty", PlaylistKind::manual, 0),
});

class SidebarModelTest : public ::testing::Test {
  protected:
    SidebarModelTest() { actions.playlistsVersionValue = 1; }

    auto& stub() { return actions.link.stub; }
    Sent sent() const { return actions.link.sent(); }

    // Refreshes and waits until the load's outcome shows.
    void loadNow() {
        bool shown = false;
        auto connection =
            QObject::connect(&sidebar, &SidebarModel::playlistsChanged, [&] { shown = true; });
        // Loads only if the counter differs from that of the last refresh; otherwise no signal
        // comes and the wait below fails. The handler is connected first so that the signal cannot
        // be missed.
        sidebar.refresh();
        ASSERT_TRUE(waitUntil([&] { return shown; }));
        // The handler refers to a local variable, so it must not outlive this call.
        QObject::disconnect(connection);
    }

    testing::FakeLibraryActions actions;
    bool connected = true;
    // Declared last: it is built with a reference to `actions` and a callback that reads
    // `connected`, and is destroyed before both.
    SidebarModel sidebar{actions, [this] { return connected; }};
};

TEST_F(SidebarModelTest, LibraryPagesAndSmartListsAreFixedRows) {
    const struct {
        int row;
        QString title;
        QString icon;
        SidebarItem item;
    } rows[] = {
        {0, "For You", "sparkles.rectangle.stack", SidebarItem::forYou()},
        {1, "Albums", "square.grid.2x2", SidebarItem::albums()},
        {2, "Artists", "music.mic", SidebarItem::artists()},
        {3, "Tracks", "music.note.list", SidebarItem::tracks()},
        {4, "Genres", "guitars", SidebarItem::genres()},
        {5, "Most Played", "chart.bar", SidebarItem::smart(kit::SmartList::mostPlayed)},
        {6, "Recently Played", "clock.arrow.circlepath",
         SidebarItem::smart(kit::SmartList::recentlyPlayed)},
        {7, "Recently Added", "sparkles", SidebarItem::smart(kit::SmartList::recentlyAdded)},
    };
    ASSERT_EQ(sidebar.libraryRows()->count(), 5);
    ASSERT_EQ(sidebar.smartRows()->count(), 3);
    EXPECT_EQ(sidebar.selectedRow(), -1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title.toStdString());
        // The table holds numbers across the sections; a smart list's index in its own model is
        // five less, so row 6 is index 1.
        const ui::RowListModel& model = r.row < 5 ? *sidebar.libraryRows() : *sidebar.smartRows();
        const int index = r.row < 5 ? r.row : r.row - 5;
        EXPECT_EQ(model.value(index, "row"), r.row);
        EXPECT_EQ(model.value(index, "title"), r.title);
        EXPECT_EQ(model.value(index, "icon"), r.icon);
        EXPECT_EQ(model.value(index, "badge"), QString());
        EXPECT_EQ(sidebar.itemAt(r.row), r.item);

        sidebar.choose(r.row);
        EXPECT_EQ(sidebar.selection(), r.item);
        EXPECT_EQ(sidebar.selectedRow(), r.row);
    }
    // No playlists yet: nothing beyond the fixed rows.
    EXPECT_EQ(sidebar.itemAt(8), std::nullopt);
    EXPECT_EQ(sidebar.itemAt(-1), std::nullopt);
    // Row 8 does not exist without playlists, so the choice from the loop's last round has to
    // remain.
    sidebar.choose(8);
    EXPECT_EQ(sidebar.selection(), SidebarItem::smart(kit::SmartList::recentlyAdded));
    EXPECT_TRUE(stub().requests().empty());
}

TEST_F(SidebarModelTest, PlaylistsLoadOncePerCounterValueInTheServersOrder) {
    stub().on("GET", "/api/playlists", {200, twoPlaylists});
    loadNow();
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists"}}));

    const ui::RowListModel& rows = *sidebar.playlistRows();
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.value(0, "row"), 8);
    EXPECT_EQ(rows.value(0, "title"), "Favorites");
    EXPECT_EQ(rows.value(0, "icon"), "heart.fill");
    EXPECT_EQ(rows.value(0, "badge"), "4");
    EXPECT_EQ(rows.value(1, "row"), 9);
    EXPECT_EQ(rows.value(1, "title"), "Empty");
    EXPECT_EQ(rows.value(1, "icon"), "music.note.list");
    EXPECT_EQ(rows.value(1, "badge"), QString());  // no badge for an empty playlist
    EXPECT_EQ(sidebar.itemAt(9), SidebarItem::playlist(9));
    sidebar.choose(9);
    EXPECT_EQ(sidebar.selection(), SidebarItem::playlist(9));
    EXPECT_EQ(sidebar.selectedRow(), 9);

    // The same counter asks nothing; a raised one reloads, and the selection follows its id.
    sidebar.refresh();
    // The reply now lists id 9 first, with a new name and count, so a selection kept by row number
    // would end on the wrong playlist.
    stub().on("GET", "/api/playlists",
              {200, testing::json(std::vector{
                        testing::playlist(9, "Renamed", PlaylistKind::manual, 2),
                        testing::playlist(3, "Favorites", PlaylistKind::favorites, 4),
                    })});
    actions.playlistsVersionValue = 2;
    loadNow();
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists"}, {"GET", "/api/playlists"}}));
    EXPECT_EQ(rows.value(0, "title"), "Renamed");
    EXPECT_EQ(rows.value(0, "badge"), "2");
    EXPECT_EQ(sidebar.selectedRow(), 8);
}

TEST_F(SidebarModelTest, WithoutAConnectionNothingIsAskedAndTheListStays) {
    stub().on("GET", "/api/playlists", {200, twoPlaylists});
    loadNow();
    connected = false;
    actions.playlistsVersionValue = 2;
    sidebar.refresh();
    // The condition never holds, so this waits the full 100 ms and gives an unwanted request time
    // to reach the stub.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(stub().requests().size(), 1u);
    EXPECT_EQ(sidebar.playlists().size(), 2u);

    // The next connection raises the counter, which reloads.
    connected = true;
    // The refresh without a connection has already taken note of counter value 2, so asking again
    // with it loads nothing, even when connected.
    sidebar.refresh();
    EXPECT_EQ(stub().requests().size(), 1u);
    actions.playlistsVersionValue = 3;
    stub().on("GET", "/api/playlists", {200, "[]"});
    loadNow();
    EXPECT_EQ(stub().requests().size(), 2u);
    EXPECT_EQ(sidebar.playlistRows()->count(), 0);
}

TEST_F(SidebarModelTest, AFailedLoadEmptiesTheList) {
    stub().on("GET", "/api/playlists", {200, twoPlaylists});
    loadNow();
    sidebar.choose(8);
    // Two kinds of failure: an error status, and a success status with a body whose id cannot be
    // read as a number. Both have to end in an empty list.
    for (const StubReply& failure :
         {StubReply{500, R"({"error":"boom"})"}, StubReply{200, R"([{"id":"not a number"}])"}}) {
        stub().on("GET", "/api/playlists", failure);
        ++actions.playlistsVersionValue;
        loadNow();
        EXPECT_TRUE(sidebar.playlists().empty());
        EXPECT_EQ(sidebar.playlistRows()->count(), 0);
        // The selection stays; its row is not listed any more.
        EXPECT_EQ(sidebar.selection(), SidebarItem::playlist(3));
        EXPECT_EQ(sidebar.selectedRow(), -1);
    }
    EXPECT_TRUE(actions.alerts.empty());
}

TEST_F(SidebarModelTest, ARaisedCounterDropsTheLateReplyOfTheLoadBefore) {
    // The stub announces the full length but sends no body, which keeps the request open until
    // sendHeld delivers the rest.
    stub().on("GET", "/api/playlists",
              StubReply{.body = "", .announcedLength = twoPlaylists.size()});
    sidebar.refresh();
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    // A request of the test's own, held the same way, tells when the held replies have come in.
    bool probed = false;
    actions.link.server.playlists([&](auto) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 2; }));

    // From here on replies come at once, so the second load finishes while the first is still
    // held.
    stub().on("GET", "/api/playlists", {200, "[]"});
    actions.playlistsVersionValue = 2;
    loadNow();
    EXPECT_TRUE(sidebar.playlists().empty());

    stub().sendHeld(twoPlaylists);
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    // The probe's answer alone does not prove that the first load's reply has been handled as
    // well; the pause leaves time for it.
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(sidebar.playlists().empty());
}

// The arrow keys: across the three sections, held at the first and the last row (the last
// playlist), from no row or from a playlist that is not listed (yet) into the first rows.
TEST_F(SidebarModelTest, StepsMoveTheSelectionAcrossAllRowsAndStopAtTheEnds) {
    stub().on("GET", "/api/playlists", {200, twoPlaylists});
    loadNow();
    // Row 9 is the last one here. Artists is row 2, and 2 + 100 is held at 9; playlist 77 has no
    // row, so -1 + 2 gives row 1, albums.
    const struct {
        std::optional<SidebarItem> from;
        int by;
        std::optional<SidebarItem> to;
    } steps[] = {
        {SidebarItem::albums(), 1, SidebarItem::artists()},
        {SidebarItem::albums(), -1, SidebarItem::forYou()},
        {SidebarItem::forYou(), -1, SidebarItem::forYou()},
        {SidebarItem::genres(), 1, SidebarItem::smart(kit::SmartList::mostPlayed)},
        {SidebarItem::smart(kit::SmartList::recentlyAdded), 1, SidebarItem::playlist(3)},
        {SidebarItem::playlist(3), -1, SidebarItem::smart(kit::SmartList::recentlyAdded)},
        {SidebarItem::playlist(3), 1, SidebarItem::playlist(9)},
        {SidebarItem::playlist(9), 1, SidebarItem::playlist(9)},
        {SidebarItem::artists(), 100, SidebarItem::playlist(9)},
        {SidebarItem::playlist(9), -100, SidebarItem::forYou()},
        {std::nullopt, 1, SidebarItem::forYou()},
        {std::nullopt, -1, SidebarItem::forYou()},
        {SidebarItem::playlist(77), 2, SidebarItem::albums()},
    };
    for (const auto& step : steps) {
        sidebar.setSelection(step.from);
        sidebar.step(step.by);
        EXPECT_EQ(sidebar.selection(), step.to)
            << (step.from ? sidebar.selectedRow() : -1) << " by " << step.by;
    }
}

TEST_F(SidebarModelTest, CreatingSendsTheNameAsTypedThenSelectsTheNewPlaylist) {
    // An empty name and one with spaces around it have to reach the server unchanged, neither
    // refused nor trimmed.
    for (const QString& name : {QString("Road Trip"), QString(""), QString("  spaced  ")}) {
        SCOPED_TRACE(name.toStdString());
        // The stub answers with id 41 whatever the name, so the selection shows that the id comes
        // from the reply.
        stub().on("POST", "/api/playlists", {200, testing::json(testing::detail(41, "x", {}))});
        const qint64 version = actions.playlistsVersionValue;
        const std::size_t before = stub().requests().size();
        // The rounds share one model, and the one before left playlist 41 selected; the wait below
        // needs a start from albums to notice the change.
        sidebar.setSelection(SidebarItem::albums());
        sidebar.setCreating(true);
        sidebar.setNewName(name);

        sidebar.create();
        EXPECT_FALSE(sidebar.creating());
        EXPECT_EQ(sidebar.newName(), QString());
        // The completion raises the counter before it selects, so once the selection has changed
        // the counter can be checked too.
        ASSERT_TRUE(waitUntil([&] { return sidebar.selection() != SidebarItem::albums(); }));

        ASSERT_EQ(stub().requests().size(), before + 1);
        const auto& request = stub().requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/playlists");
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
                  (QJsonObject{{"name", name}, {"trackIds", QJsonArray{}}}));
        EXPECT_EQ(actions.playlistsVersionValue, version + 1);
        EXPECT_EQ(sidebar.selection(), SidebarItem::playlist(41));
    }
    // Selected before the reload lists it; the reload that the raised counter starts finds it.
    EXPECT_EQ(sidebar.selectedRow(), -1);
    stub().on("GET", "/api/playlists",
              {200, testing::json(std::vector{testing::playlist(41, "", PlaylistKind::manual)})});
    // The model's first refresh in this test, so it loads; the three creations have raised the
    // counter from 1 to 4.
    loadNow();
    EXPECT_EQ(sidebar.selectedRow(), 8);
}

TEST_F(SidebarModelTest, AFailedCreationChangesNothingAndCancelOnlyCloses) {
    // Not connected: the request still goes to the current server, and its failure is silent.
    connected = false;
    stub().on("POST", "/api/playlists", {409, R"({"error":"exists"})"});
    sidebar.choose(1);
    sidebar.setCreating(true);
    sidebar.setNewName("Mix");
    sidebar.create();
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    // A request of the test's own tells when the reply to the creation has come in.
    bool probed = false;
    // Gets the same 409 reply; the callback takes any outcome and only notes that one came.
    actions.link.server.createPlaylist("probe", {}, [&](auto) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(actions.playlistsVersionValue, 1);
    EXPECT_EQ(sidebar.selection(), SidebarItem::albums());
    EXPECT_FALSE(sidebar.creating());
    EXPECT_EQ(sidebar.newName(), QString());
    EXPECT_TRUE(actions.alerts.empty());

    sidebar.setCreating(true);
    sidebar.setNewName("Never");
    sidebar.cancelCreate();
    EXPECT_FALSE(sidebar.creating());
    EXPECT_EQ(sidebar.newName(), QString());
    waitUntil([] { return false; }, 100ms);
    // The creation and the probe; cancelling has added none.
    EXPECT_EQ(stub().requests().size(), 2u);
}

}  // namespace
}  // namespace quillet::app
