/*
 * Runs the playlist page's model against a stub HTTP server and a fake of the app's actions. A
 * test registers a reply, moves the playlist id or a version counter, refreshes the page and waits
 * until the outcome shows. It then checks the requests the stub recorded, the page's state and
 * what reached the fake, such as plays, alerts and counter changes. A refresh with an unchanged
 * key asks nothing, so a test has to move the id or the counters' sum before it waits for another
 * load.
 */
#include "app/Quillet/library/playlist_page_model.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/playlist_records_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::schemas::PlaylistKind;
using kit::schemas::Track;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using testing::detail;
using testing::json;
using testing::track;
using Sent = ui::testing::SentRequests;

// A body that is not a JSON object comes out as an empty object, so a wrong request fails the
// comparison instead of stopping the test.
QJsonObject bodyOf(const kit::testing::RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// JSON arrays compare in order, so a check against this body covers the order of the kept tracks
// as well as their ids.
QJsonObject trackIdsBody(std::initializer_list<qint64> ids) {
    QJsonArray array;
    for (qint64 id : ids)
        array << id;
    return {{"trackIds", array}};
}

// GoogleTest makes a new fixture for each test, so requests, counters and selections start afresh.
// The page under test begins at playlist 7 and has loaded nothing.
class PlaylistPageModelTest : public ::testing::Test {
  protected:
    auto& stub() { return actions.link.stub; }
    Sent sent() const { return actions.link.sent(); }
    const auto& requests() { return stub().requests(); }

    // Refreshes and waits until the load's outcome shows.
    void loadNow(PlaylistPageModel& model) {
        bool shown = false;
        // Connected before the refresh, so that the signal cannot come before anyone listens.
        auto connection =
            QObject::connect(&model, &PlaylistPageModel::changed, [&] { shown = true; });
        model.refresh();
        ASSERT_TRUE(waitUntil([&] { return shown; }));
        QObject::disconnect(connection);
    }
    void loadNow() { loadNow(page); }

    // Shows playlist 7 with `tracks`.
    void shown(std::vector<Track> tracks, PlaylistKind kind = PlaylistKind::manual) {
        // A second call within a test replaces the reply but not the key: raise a counter first,
        // or the refresh sends nothing and the wait runs out.
        stub().on("GET", "/api/playlists/7",
                  {200, json(detail(7, "Drive", std::move(tracks), kind))});
        loadNow();
    }

    // Declared before the page, which keeps a reference to it; members are destroyed in reverse
    // order, so the page goes first. The same holds for the selections its callback writes to.
    testing::FakeLibraryActions actions;
    std::vector<SidebarItem> selections;
    PlaylistPageModel page{actions, 7,
                           [this](const SidebarItem& item) { selections.push_back(item); }};
};

TEST_F(PlaylistPageModelTest, BeforeAnyLoadThePageIsEmptyAndNamedPlaylist) {
    EXPECT_FALSE(page.loaded());
    EXPECT_FALSE(page.manual());
    EXPECT_FALSE(page.canPlay());
    EXPECT_EQ(page.title(), "Playlist");
    EXPECT_EQ(page.subtitle(), "");
    EXPECT_EQ(page.deleteTitle(), "Delete “”?");
    // Without a loaded playlist both calls do nothing: no play is recorded and the alert stays
    // closed.
    page.play();
    page.startRename();
    EXPECT_FALSE(page.renaming());
    EXPECT_TRUE(actions.plays.empty());
    // Making the page sends nothing either; loading begins with a refresh.
    EXPECT_TRUE(requests().empty());
}

TEST_F(PlaylistPageModelTest, LoadsPerPlaylistIdAndCounters) {
    shown({track(1), track(2, false), track(3)});
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"}}));
    EXPECT_TRUE(page.loaded());
    EXPECT_TRUE(page.manual());
    EXPECT_TRUE(page.canPlay());
    EXPECT_EQ(page.title(), "Drive");
    // Three tracks of 61,000 ms make 183,000 ms, or 3:03. Track 2 counts although it is
    // unavailable.
    EXPECT_EQ(page.subtitle(), "3 tracks · 3:03");
    EXPECT_EQ(page.deleteTitle(), "Delete “Drive”?");
    const TrackRowsModel& rows = *page.rows();
    EXPECT_EQ(testing::ids(rows.tracks()), (std::vector<std::int64_t>{1, 2, 3}));

    // Each counter moves the key; the same key asks nothing.
    page.refresh();
    // The counters now add up to 1 + 0 and then to 1 + 1, two new keys and so two more loads of
    // playlist 7.
    actions.libraryVersionValue = 1;
    loadNow();
    actions.playlistsVersionValue = 1;
    loadNow();
    page.refresh();
    // The key is the sum: one counter up and the other down by as much is the same key.
    actions.libraryVersionValue = 2;
    // 2 + 0 equals the 1 + 1 loaded last, so this refresh sends nothing.
    actions.playlistsVersionValue = 0;
    page.refresh();
    stub().on("GET", "/api/playlists/8",
              {200, json(detail(8, "Other", {}, PlaylistKind::favorites))});
    // The sum is still 2; the id alone makes the key new.
    page.setPlaylistId(8);
    loadNow();
    // Comparing the whole list also shows that the three refreshes with a known key sent nothing.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/8"}}));
    EXPECT_EQ(page.title(), "Other");
    EXPECT_FALSE(page.manual());
    // An empty playlist: nothing to play, a count of 0 and a zero duration.
    EXPECT_FALSE(page.canPlay());
    EXPECT_EQ(page.subtitle(), "0 tracks · 0:00");
    EXPECT_EQ(rows.count(), 0);
}

TEST_F(PlaylistPageModelTest, AFailedLoadEmptiesThePageSilently) {
    shown({track(1)});
    stub().on("GET", "/api/playlists/7", {404, R"({"error":"no such playlist"})"});
    // The id is the same, so only the raised counter makes the page ask again and meet the 404.
    actions.playlistsVersionValue = 1;
    loadNow();
    EXPECT_FALSE(page.loaded());
    EXPECT_EQ(page.title(), "Playlist");
    EXPECT_EQ(page.subtitle(), "");
    EXPECT_EQ(page.rows()->count(), 0);
    EXPECT_TRUE(actions.alerts.empty());
}

TEST_F(PlaylistPageModelTest, AnotherPlaylistDropsTheLateReplyOfTheFirst) {
    const QByteArray first = json(detail(7, "First", {track(1)}));
    // The reply announces its length but carries no body, so the request stays open until sendHeld
    // delivers the bytes.
    stub().on("GET", "/api/playlists/7", {.body = "", .announcedLength = first.size()});
    stub().on("GET", "/api/playlists/8", {200, json(detail(8, "Second", {track(2), track(3)}))});
    page.refresh();
    // The load of playlist 7 must have reached the server before the id changes, or there would be
    // no late reply to drop.
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 1; }));
    // A request of the test's own, held the same way, tells when the held replies have come in.
    bool probed = false;
    actions.link.server.playlist(7, [&](auto) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 2; }));

    page.setPlaylistId(8);
    loadNow();
    EXPECT_EQ(page.title(), "Second");
    stub().sendHeld(first);
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    // The condition never holds, so this just runs the event loop for 100 ms. The probe's reply
    // may come in before the page's own, which gets this time to arrive and be wrongly shown.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(page.title(), "Second");
    EXPECT_EQ(testing::ids(page.rows()->tracks()), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(PlaylistPageModelTest, PlayQueuesTheAvailableTracksFromTheFirst) {
    shown({track(1, false), track(2), track(3, false), track(4)});
    page.play();
    ASSERT_EQ(actions.plays.size(), 1u);
    // Tracks 1 and 3 are unavailable and drop out; position 0 counts in the remaining list and so
    // means track 2.
    EXPECT_EQ(testing::ids(actions.plays[0].tracks), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(actions.plays[0].startAt, 0);

    // All unavailable: "Play" stays enabled and asks to play nothing.
    stub().on("GET", "/api/playlists/7", {200, json(detail(7, "Gone", {track(5, false)}))});
    actions.playlistsVersionValue = 1;
    loadNow();
    // Whether playing is offered depends on the number of tracks, not on their availability: one
    // unavailable track is enough.
    EXPECT_TRUE(page.canPlay());
    page.play();
    ASSERT_EQ(actions.plays.size(), 2u);
    EXPECT_TRUE(actions.plays[1].tracks.empty());
}

TEST_F(PlaylistPageModelTest, RenameSendsTheNameAsTypedAndRaisesTheCounterWhateverTheAnswer) {
    shown({track(1)});
    // One name the server accepts unchanged, one it refuses and one with outer spaces, which must
    // arrive untrimmed.
    const struct {
        QString typed;
        StubReply reply;
    } cases[] = {
        {"Drive", {200, json(detail(7, "Drive", {}))}},  // the same name
        {"", {400, R"({"error":"name must not be empty"})"}},
        {"  Night  ", {200, json(detail(7, "  Night  ", {}))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        stub().on("PUT", "/api/playlists/7", c.reply);
        // Read anew in each round, because the round before has raised the counter by one.
        const qint64 version = actions.playlistsVersionValue;
        page.startRename();
        EXPECT_TRUE(page.renaming());
        // No round refreshes the page, so it still holds the playlist loaded at the start and
        // offers its name again, whatever was sent before.
        EXPECT_EQ(page.name(), "Drive");
        // Typed after startRename, which overwrites the name with the current one.
        page.setName(c.typed);
        page.rename();
        EXPECT_FALSE(page.renaming());
        // The counter goes up once the answer is in, so from here on the last recorded request is
        // the rename.
        ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == version + 1; }));
        const auto& request = requests().back();
        EXPECT_EQ(request.method + ' ' + request.target, "PUT /api/playlists/7");
        EXPECT_EQ(bodyOf(request), (QJsonObject{{"name", c.typed}}));
    }
    EXPECT_TRUE(actions.alerts.empty());
}

TEST_F(PlaylistPageModelTest, DeleteLeavesForTheAlbumsPageWhateverTheAnswerEvenWhenThePageIsGone) {
    for (const StubReply& reply : {StubReply{204, ""}, StubReply{500, R"({"error":"locked"})"}}) {
        SCOPED_TRACE(reply.status);
        stub().on("DELETE", "/api/playlists/7", reply);
        // Emptied so that the comparison below sees this round's selection alone and would notice
        // a second one.
        selections.clear();
        const qint64 version = actions.playlistsVersionValue;
        // A page of the round's own, which can be destroyed while its request is under way. It
        // never loads, so deleting needs no more than the id.
        auto own = std::make_unique<PlaylistPageModel>(
            actions, 7, [this](const SidebarItem& item) { selections.push_back(item); });
        own->setConfirmDelete(true);
        own->deletePlaylist();
        EXPECT_FALSE(own->confirmDelete());
        // Destroyed before the event loop runs again, so the answer finds no page; the selection
        // and the counter must follow all the same.
        own.reset();
        ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == version + 1; }));
        EXPECT_EQ(selections, std::vector{SidebarItem::albums()});
        EXPECT_EQ(requests().back().method + ' ' + requests().back().target,
                  "DELETE /api/playlists/7");
    }
}

// The entries' actions of the table's menu for `row`.
std::vector<QString> menuActions(TrackRowsModel& rows, int row) {
    // The caller owns the menu that tableMenu returns; it is deleted when this function ends.
    const std::unique_ptr<TrackMenuModel> menu(rows.tableMenu(row));
    std::vector<QString> actions;
    for (int i = 0; i < menu->entries()->count(); ++i)
        actions.push_back(menu->entries()->value(i, "action").toString());
    return actions;
}

TEST_F(PlaylistPageModelTest, OnlyAManualPlaylistsRowsAreRemovedThroughTheTableMenu) {
    // Reads the rows when called, so the same check serves before and after the reload. An entry
    // listed twice would fail it too.
    const auto removes = [&] {
        return std::ranges::count(menuActions(*page.rows(), 0), "removeFromPlaylist") == 1;
    };
    shown({track(1), track(2)}, PlaylistKind::favorites);
    EXPECT_FALSE(removes());
    // Playlist 7 is loaded again with another kind, which needs a new key.
    actions.playlistsVersionValue = 1;
    shown({track(1), track(2), track(3)});
    EXPECT_TRUE(removes());

    // The menu's removal ends by raising the counter, which reloads the page.
    page.rows()->select(0);
    // Control adds row 2 to the selected row 0, so the menu opened on row 2 removes tracks 1 and 3
    // and keeps track 2.
    page.rows()->select(2, Qt::ControlModifier);
    const std::unique_ptr<TrackMenuModel> menu(page.rows()->tableMenu(2));
    stub().on("PUT", "/api/playlists/7", {200, json(detail(7, "Drive", {track(2)}))});
    menu->trigger("removeFromPlaylist");
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 2; }));
    // The first two fetches are the page's loads; the third is the removal checking the current
    // list before it replaces the tracks.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"}}));
    EXPECT_EQ(bodyOf(requests().back()), trackIdsBody({2}));
    // The test reloads by hand: with the counter at 2 the key is new, and the refresh fetches the
    // shortened list.
    stub().on("GET", "/api/playlists/7", {200, json(detail(7, "Drive", {track(2)}))});
    loadNow();
    EXPECT_EQ(testing::ids(page.rows()->tracks()), (std::vector<std::int64_t>{2}));
}

TEST_F(PlaylistPageModelTest, WhileAnotherPlaylistLoadsRowsAreRemovedFromTheOneShown) {
    shown({track(1), track(2)});
    // Playlist 8 gets no answer, which leaves the page with id 8 while its rows are still those of
    // playlist 7.
    stub().on("GET", "/api/playlists/8", {.silent = true});
    page.setPlaylistId(8);
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 2; }));
    EXPECT_EQ(page.title(), "Drive");

    const std::unique_ptr<TrackMenuModel> menu(page.rows()->tableMenu(1));
    menu->trigger("removeFromPlaylist");
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    // The removal's fetch and replacement both go to playlist 7, the owner of the rows, not to the
    // id the page has moved to.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/8"},
                            {"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"}}));
    // Row 1 holds track 2, so track 1 is what remains.
    EXPECT_EQ(bodyOf(requests().back()), trackIdsBody({1}));
}

}  // namespace
}  // namespace quillet::app
