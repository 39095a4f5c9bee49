/*
 * Drives a playlist page model against a stub HTTP server and checks what it shows, what it sends
 * and how it moves the playlists counter. A test registers a reply for a method and path, acts on
 * the page, waits for an outcome, then compares the recorded requests. Edits return before their
 * answer arrives, so the tests wait on the `changed` signal, the request count or the counter
 * before they look. Replies, counters, alerts and play calls live in the one fake actions object
 * that the page and the test share.
 */
#include "app/Quillet/playlist_page_model.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <memory>

#include "app/Quillet/fake_library_actions_fixture.hpp"
#include "app/Quillet/playlist_records_fixture.hpp"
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

// A body that is not a JSON object reads as an empty object, so a wrong request fails the
// comparison rather than the parsing.
QJsonObject bodyOf(const kit::testing::RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// JSON arrays compare in order, so this checks the order of the kept tracks as well as which ones
// are kept. An empty list gives an empty `trackIds` array, not a missing key.
QJsonObject trackIdsBody(std::initializer_list<qint64> ids) {
    QJsonArray array;
    for (qint64 id : ids)
        array << id;
    return {{"trackIds", array}};
}

class PlaylistPageModelTest : public ::testing::Test {
  protected:
    auto& stub() { return actions.link.stub; }
    Sent sent() const { return actions.link.sent(); }
    const auto& requests() { return stub().requests(); }

    // Refreshes and waits until the load's outcome shows.
    void loadNow(PlaylistPageModel& model) {
        // A refresh whose key has not moved sends nothing, so callers change a counter or the
        // playlist id before they load again. The signal is connected before the refresh so that
        // no early outcome is missed.
        bool shown = false;
        auto connection =
            QObject::connect(&model, &PlaylistPageModel::changed, [&] { shown = true; });
        model.refresh();
        ASSERT_TRUE(waitUntil([&] { return shown; }));
        QObject::disconnect(connection);
    }
    void loadNow() { loadNow(page); }

    // Shows playlist 7 with `tracks`.
    void shown(std::vector<Track> tracks, PlaylistKind kind = PlaylistKind::manual) {
        // Registers the reply before loading, since the request goes out within `loadNow`. It
        // replaces the earlier reply for this path, which later removals in the same test will
        // read too.
        stub().on("GET", "/api/playlists/7",
                  {200, json(detail(7, "Drive", std::move(tracks), kind))});
        loadNow();
    }

    // Waits until the stub has seen `count` requests, then a little longer to see that no more
    // follow.
    void settleAt(std::size_t count) {
        ASSERT_TRUE(waitUntil([&] { return requests().size() >= count; }));
        // The predicate is never true, so this just lets the 150 ms run out; its false result is
        // expected and dropped. A surplus request arriving in that time makes the exact count
        // below fail.
        waitUntil([] { return false; }, 150ms);
        ASSERT_EQ(requests().size(), count);
    }

    // Declared before the page because the page keeps using both the actions and the selections:
    // members are destroyed in reverse order, so the page goes first.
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
    // Nothing is loaded, so all three calls must do nothing: no play request, no rename mode and
    // no traffic.
    page.play();
    page.startRename();
    page.removeRows({0});
    EXPECT_FALSE(page.renaming());
    EXPECT_TRUE(actions.plays.empty());
    EXPECT_TRUE(requests().empty());
}

TEST_F(PlaylistPageModelTest, LoadsPerPlaylistIdAndCounters) {
    // The second argument of `track` is the availability. Each track lasts 1:01, so three make 183
    // seconds, shown as 3:03: the unavailable track counts towards both the number and the
    // duration.
    shown({track(1), track(2, false), track(3)});
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"}}));
    EXPECT_TRUE(page.loaded());
    EXPECT_TRUE(page.manual());
    EXPECT_TRUE(page.canPlay());
    EXPECT_EQ(page.title(), "Drive");
    EXPECT_EQ(page.subtitle(), "3 tracks · 3:03");
    EXPECT_EQ(page.deleteTitle(), "Delete “Drive”?");
    // Held as a reference through the later loads and read again at the end, so the page has to
    // refill the same row model rather than hand out a new one.
    const ui::RowListModel& rows = *page.rows();
    ASSERT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.value(1, "title"), "Track 2");
    EXPECT_EQ(rows.value(1, "artist"), "Artist");
    EXPECT_EQ(rows.value(1, "album"), "Album");
    EXPECT_EQ(rows.value(1, "time"), "1:01");
    EXPECT_EQ(rows.value(1, "available"), false);
    EXPECT_EQ(rows.value(1, "trackId"), qint64(2));

    // Each counter moves the key; the same key asks nothing.
    page.refresh();
    actions.libraryVersionValue = 1;
    loadNow();
    actions.playlistsVersionValue = 1;
    loadNow();
    page.refresh();
    // The key is the sum: one counter up and the other down by as much is the same key.
    actions.libraryVersionValue = 2;
    actions.playlistsVersionValue = 0;
    page.refresh();
    stub().on("GET", "/api/playlists/8",
              {200, json(detail(8, "Other", {}, PlaylistKind::favorites))});
    // The counters still add up to 2, so the new id alone must make the key differ. Setting the id
    // and then refreshing sends one request, not two.
    page.setPlaylistId(8);
    loadNow();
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

// A failure does not leave the old rows standing: the page returns to its look before the first
// load, and the 404 raises no alert.
TEST_F(PlaylistPageModelTest, AFailedLoadEmptiesThePageSilently) {
    shown({track(1)});
    stub().on("GET", "/api/playlists/7", {404, R"({"error":"no such playlist"})"});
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
    // The stub announces the full length but sends no body, so the client keeps waiting until
    // `sendHeld` supplies the bytes. That keeps the first reply under way while the page moves on
    // to playlist 8.
    stub().on("GET", "/api/playlists/7", {.body = "", .announcedLength = first.size()});
    stub().on("GET", "/api/playlists/8", {200, json(detail(8, "Second", {track(2), track(3)}))});
    page.refresh();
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
    // The probe's answer does not prove that the page's own held reply has been handled, as either
    // may finish first. The extra 100 ms gives a wrongly accepted reply time to overwrite the
    // title.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(page.title(), "Second");
    EXPECT_EQ(page.rows()->count(), 2);
}

TEST_F(PlaylistPageModelTest, PlayQueuesTheAvailableTracksFromTheFirst) {
    // Tracks 1 and 3 are unavailable, so the queue is 2, 4. The start position counts within that
    // filtered queue: 0 means track 2, not the first row of the page.
    shown({track(1, false), track(2), track(3, false), track(4)});
    page.play();
    ASSERT_EQ(actions.plays.size(), 1u);
    EXPECT_EQ(testing::ids(actions.plays[0].tracks), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(actions.plays[0].startAt, 0);

    // All unavailable: "Play" stays enabled and asks to play nothing.
    stub().on("GET", "/api/playlists/7", {200, json(detail(7, "Gone", {track(5, false)}))});
    actions.playlistsVersionValue = 1;
    loadNow();
    EXPECT_TRUE(page.canPlay());
    page.play();
    ASSERT_EQ(actions.plays.size(), 2u);
    EXPECT_TRUE(actions.plays[1].tracks.empty());
}

TEST_F(PlaylistPageModelTest, RenameSendsTheNameAsTypedAndRaisesTheCounterWhateverTheAnswer) {
    // The cases cover an unchanged name, one that the server refuses and one with outer spaces.
    // The model does no checking or trimming of its own: each is sent exactly as typed.
    shown({track(1)});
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
        const qint64 version = actions.playlistsVersionValue;
        page.startRename();
        EXPECT_TRUE(page.renaming());
        // Starting a rename fills the field from the playlist's name again; the empty text typed
        // in the second round must not be left over in the third.
        EXPECT_EQ(page.name(), "Drive");
        page.setName(c.typed);
        page.rename();
        // Rename mode ends at once, without waiting for the server. The answer shows only through
        // the counter, which rises by one even after the 400.
        EXPECT_FALSE(page.renaming());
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
        selections.clear();
        const qint64 version = actions.playlistsVersionValue;
        // This page is never loaded: deleting needs only the playlist id. It is built anew in each
        // round because the test destroys it straight after the call.
        auto own = std::make_unique<PlaylistPageModel>(
            actions, 7, [this](const SidebarItem& item) { selections.push_back(item); });
        own->setConfirmDelete(true);
        own->deletePlaylist();
        EXPECT_FALSE(own->confirmDelete());
        own.reset();
        // With the page gone, the counter must still rise once, after the 500 as after the 204.
        // The selection callback writes to the fixture, which outlives the page.
        ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == version + 1; }));
        EXPECT_EQ(selections, std::vector{SidebarItem::albums()});
        EXPECT_EQ(requests().back().method + ' ' + requests().back().target,
                  "DELETE /api/playlists/7");
    }
}

TEST_F(PlaylistPageModelTest, RowsAreRemovedByPositionFromTheListAsTheServerHasIt) {
    const struct {
        const char* name;
        std::vector<Track> tracks;
        QList<int> positions;
        std::initializer_list<qint64> kept;
    } cases[] = {
        {"first and third", {track(1), track(2), track(3), track(4)}, {2, 0}, {2, 4}},
        {"one occurrence of a repeated track",
         {track(1), track(5), track(2), track(5)},
         {3},
         {1, 5, 2}},
        {"repeats and positions outside the list", {track(1), track(2)}, {1, 1, 9, -1}, {1}},
        {"every row", {track(1), track(2)}, {0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's removal raised the counter, so the key has moved and this load is
        // really sent.
        shown(c.tracks);
        const std::size_t before = requests().size();
        const qint64 version = actions.playlistsVersionValue;
        page.removeRows(c.positions);
        ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == version + 1; }));
        // A removal costs two requests: it reads the playlist afresh, then writes back the whole
        // list of ids that stay.
        ASSERT_EQ(requests().size(), before + 2);
        EXPECT_EQ(requests()[before].method + ' ' + requests()[before].target,
                  "GET /api/playlists/7");
        EXPECT_EQ(requests()[before + 1].method + ' ' + requests()[before + 1].target,
                  "PUT /api/playlists/7");
        EXPECT_EQ(bodyOf(requests()[before + 1]), trackIdsBody(c.kept));
    }
    // Nothing to remove: nothing asked.
    const std::size_t before = requests().size();
    page.removeRows({5, -2});
    page.removeRows({});
    settleAt(before);
}

// The page shows track 1 in row 0, but the fresh read finds track 9 there. The mismatch cancels
// the write, so neither track is lost.
TEST_F(PlaylistPageModelTest, ARowThatNoLongerHoldsTheTrackShownIsNotRemoved) {
    shown({track(1), track(2), track(3)});
    // Another device put a track in front since the list was shown.
    stub().on("GET", "/api/playlists/7",
              {200, json(detail(7, "Drive", {track(9), track(1), track(2), track(3)}))});
    page.removeRows({0});
    // The counter rises although nothing was written, which moves the page's key so that its next
    // refresh fetches the changed list.
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    settleAt(2);
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"}, {"GET", "/api/playlists/7"}}));
}

TEST_F(PlaylistPageModelTest, RemovalsWaitInLineAndEachIsCheckedWhenItsTurnComes) {
    shown({track(1), track(2), track(3), track(4)});
    // The first removal's write is held until the test lets it through.
    const QByteArray written = json(detail(7, "Drive", {track(1), track(2), track(3)}));
    // Only the length is announced, so the first write stays unanswered and the queue behind it
    // cannot move.
    stub().on("PUT", "/api/playlists/7", {.body = "", .announcedLength = written.size()});
    // The last row twice (a second click before the page reloaded), then the first row.
    page.removeRows({3});
    page.removeRows({3});
    page.removeRows({0});
    settleAt(3);  // the load, then the first removal's read and write; the others wait
    EXPECT_EQ(requests()[2].method, "PUT");
    EXPECT_EQ(bodyOf(requests()[2]), trackIdsBody({1, 2, 3}));
    // The counter waits for the write's answer, not for its sending.
    EXPECT_EQ(actions.playlistsVersionValue, 0);

    // The server now has 1, 2, 3. The second removal's row is gone, so nothing is sent for it
    // (rather than the row that took its place); row 0 still holds track 1 and goes.
    stub().on("GET", "/api/playlists/7", {200, written});
    stub().on("PUT", "/api/playlists/7", {200, json(detail(7, "Drive", {track(2), track(3)}))});
    // Both new replies are registered before the write is let go, because the next removal in line
    // reads as soon as this one ends.
    stub().sendHeld(written);
    // Each of the three removals raises the counter once, including the second, which sends no
    // write.
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 3; }));
    // One load, a read and a write for the first removal, a read alone for the second, and a read
    // and a write for the third make six.
    settleAt(6);
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"}}));
    EXPECT_EQ(bodyOf(requests()[5]), trackIdsBody({2, 3}));
}

TEST_F(PlaylistPageModelTest, ARemovalThatCannotReadThePlaylistEndsWithoutATrace) {
    shown({track(1), track(2)});
    stub().on("GET", "/api/playlists/7", {500, R"({"error":"busy"})"});
    page.removeRows({0});
    // The next removal still runs; its write fails, and the counter rises all the same.
    stub().on("PUT", "/api/playlists/7", {500, R"({"error":"busy"})"});
    // The good reply is registered only once the first removal's read has arrived, so that read
    // still meets the 500.
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 2; }));
    stub().on("GET", "/api/playlists/7", {200, json(detail(7, "Drive", {track(1), track(2)}))});
    page.removeRows({1});
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    // The load, the failed read, then the second removal's read and its failed write. The failed
    // read is followed by no write of its own.
    settleAt(4);
    EXPECT_EQ(bodyOf(requests()[3]), trackIdsBody({1}));
    EXPECT_TRUE(actions.alerts.empty());
}

TEST_F(PlaylistPageModelTest, TheFavoritesPlaylistOffersNoEditingByRow) {
    shown({track(1), track(2)}, PlaylistKind::favorites);
    EXPECT_FALSE(page.manual());
    EXPECT_TRUE(page.canPlay());
    page.removeRows({0});
    // The load is the only request: removal is refused for a playlist that is not manual, before
    // anything is read from the server.
    settleAt(1);
}

TEST_F(PlaylistPageModelTest, RemovalsUnderWayFinishAfterThePageHasGone) {
    auto own = std::make_unique<PlaylistPageModel>(actions, 7, [](const SidebarItem&) {});
    stub().on("GET", "/api/playlists/7", {200, json(detail(7, "Drive", {track(1), track(2)}))});
    // Loads this page rather than the fixture's own, since a removal needs the shown rows to
    // compare with the server's.
    loadNow(*own);
    own->removeRows({0});
    // The page goes right after asking, with the read and the write still to come. The shown
    // tracks and the rest of the work therefore cannot depend on the page object.
    own.reset();
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    EXPECT_EQ(bodyOf(requests().back()), trackIdsBody({2}));
}

}  // namespace
}  // namespace quillet::app
