/*
 * Drives the tracks page and the smart list page against a stub HTTP server, checking both the
 * rows they end up with and the exact requests they send. A test registers a reply for a path,
 * makes the page load through `refresh` or by showing its last row, waits for the answer, then
 * compares. A registered reply keeps answering until another replaces it, so it has to be set
 * before the step that sends the request. The fake actions hold the library version and the focus;
 * a test changes them by hand and calls `refresh` for the page to notice.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/smart_list_page_model.hpp"
#include "app/Quillet/library/tracks_page_model.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using kit::schemas::Track;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// Ids run on from `firstId`, so `tracks(1001, 234)` ends with id 1234; a count of 0 gives an empty
// list.
std::vector<Track> tracks(std::int64_t firstId, std::int64_t count) {
    std::vector<Track> list;
    for (std::int64_t id = firstId; id < firstId + count; ++id) {
        Track track;
        track.id = id;
        track.title = "Track " + std::to_string(id);
        track.available = true;
        list.push_back(track);
    }
    return list;
}

// `total` is independent of `count`, so a reply can promise more tracks than it carries, as a
// first page does.
QByteArray page(std::int64_t firstId, std::int64_t count, std::int64_t total) {
    return QByteArray::fromStdString(
        kit::encode_json(kit::schemas::TrackPage{.items = tracks(firstId, count), .total = total}));
}

// Smart lists answer with a bare array and no total, unlike the paged reply above.
QByteArray trackList(std::int64_t firstId, std::int64_t count) {
    return QByteArray::fromStdString(kit::encode_json(tracks(firstId, count)));
}

// `actions` is declared before `tracksPage` because the model keeps a reference to it: it must be
// built first and destroyed last.
class TracksPageTest : public ::testing::Test {
  protected:
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }
    // `count` is the number of requests since the test began, not since the last call, and one
    // request too many fails the match. The stub can have recorded a request before the page has
    // handled its answer, hence the second condition.
    bool received(std::size_t count) {
        return waitUntil(
            [&] { return stub().requests().size() == count && !tracksPage.loadingMore(); });
    }

    testing::FakeLibraryActions actions;
    TracksPageModel tracksPage{actions};
};

TEST_F(TracksPageTest, PagesOf500InArtistOrderUntilTheTotalIsReached) {
    // This reply also serves the second request, so ids 1 to 500 arrive twice. The count still
    // reaches 1000, since the page goes by the number of rows and not by ids.
    stub().on("GET", "/api/tracks", StubReply{200, page(1, 500, 1234)});
    EXPECT_EQ(tracksPage.title(), "Tracks");
    EXPECT_EQ(tracksPage.subtitle(), "0 tracks");
    tracksPage.refresh();
    EXPECT_TRUE(tracksPage.loadingMore());
    ASSERT_TRUE(received(1));
    EXPECT_EQ(tracksPage.rows()->count(), 500);
    EXPECT_EQ(tracksPage.subtitle(), "1234 tracks");
    // Room for the whole list from the first page on: the pages that follow never move the rows
    // already there (which, for tens of thousands, holds the window).
    const kit::schemas::Track* first = &tracksPage.rows()->tracks().front();

    // Not yet at the end.
    tracksPage.rows()->rowShown(498);
    EXPECT_FALSE(tracksPage.loadingMore());
    tracksPage.rows()->rowShown(499);
    ASSERT_TRUE(received(2));
    EXPECT_EQ(tracksPage.rows()->count(), 1000);

    // The last page is short: 1000 rows are here, and 234 more make the total of 1234.
    stub().on("GET", "/api/tracks", StubReply{200, page(1001, 234, 1234)});
    tracksPage.rows()->rowShown(999);
    ASSERT_TRUE(received(3));
    EXPECT_EQ(tracksPage.rows()->count(), 1234);
    EXPECT_EQ(tracksPage.rows()->tracks().back().id, 1234);
    EXPECT_EQ(&tracksPage.rows()->tracks().front(), first);

    // Everything is here: no further request.
    tracksPage.rows()->rowShown(1233);
    tracksPage.loadMore();
    EXPECT_FALSE(tracksPage.loadingMore());
    EXPECT_EQ(actions.link.sent(),
              (Sent{{"GET", "/api/tracks?offset=0&limit=500&sort=artist"},
                    {"GET", "/api/tracks?offset=500&limit=500&sort=artist"},
                    {"GET", "/api/tracks?offset=1000&limit=500&sort=artist"}}));

    // Shown again with the same library and focus: nothing is reloaded.
    tracksPage.refresh();
    // Checking the flag at once is enough, because `loadMore` raises it before it sends anything.
    EXPECT_FALSE(tracksPage.loadingMore());
}

// A server that claims more tracks than any library holds gets its pages shown, without the
// page asking for memory for all it claims.
TEST_F(TracksPageTest, AnAbsurdTotalMakesRoomForNoMoreThanAMillionRows) {
    stub().on("GET", "/api/tracks", StubReply{200, page(1, 3, 1'000'000'000'000)});
    tracksPage.refresh();
    ASSERT_TRUE(received(1));
    // Only the room is clamped; the total keeps the server's figure, so 3 rows still count as an
    // unfinished list.
    EXPECT_EQ(tracksPage.rows()->count(), 3);
    EXPECT_EQ(tracksPage.rows()->tracks().capacity(), 1'000'000u);
}

TEST_F(TracksPageTest, ANewFocusStartsAgainAndDropsThePageUnderWayForTheOldOne) {
    // The first page of the unfiltered list is held back half sent.
    const QByteArray unfiltered = page(1, 500, 900);
    // The full length is announced but only 10 bytes are sent, so the answer stays incomplete and
    // the page remains loading.
    stub().on("GET", "/api/tracks",
              StubReply{.body = unfiltered.left(10), .announcedLength = unfiltered.size()});
    tracksPage.refresh();
    // `received(1)` would not do here: it also waits for loading to end, which the held reply
    // prevents.
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    // Reaching the end while the page is under way asks for nothing more.
    tracksPage.loadMore();
    tracksPage.rows()->rowShown(0);
    EXPECT_TRUE(tracksPage.loadingMore());

    // Watching starts before the new focus is loaded, so rows from the dropped page would show up
    // as an extra insertion.
    QSignalSpy inserted(tracksPage.rows(), &TrackRowsModel::rowsInserted);
    actions.focusValue.sampleRates = {96'000};
    actions.focusValue.descending = true;
    stub().on("GET", "/api/tracks", StubReply{200, page(2001, 3, 3)});
    tracksPage.refresh();
    ASSERT_TRUE(waitUntil([&] { return tracksPage.rows()->count() == 3; }));
    EXPECT_EQ(tracksPage.subtitle(), "3 tracks");

    // The old page arrives at last; it belongs to a filter no longer shown.
    stub().sendHeld(unfiltered.mid(10));
    // A further reload gives the late page time to arrive before the final checks.
    actions.libraryVersionValue = 1;
    stub().on("GET", "/api/tracks", StubReply{200, page(3001, 2, 2)});
    tracksPage.refresh();
    ASSERT_TRUE(
        waitUntil([&] { return tracksPage.rows()->count() == 2 && !tracksPage.loadingMore(); }));
    EXPECT_EQ(tracksPage.rows()->tracks().front().id, 3001);
    ASSERT_EQ(inserted.count(), 2);
    // Argument 2 of `rowsInserted` is the last row's index: 3 rows put into an emptied list end at
    // 2, and 2 rows end at 1.
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(inserted[1][2].toInt(), 1);
    // The focus supplies the order and sample rate, while the page sets the sort itself. The
    // library version is not part of the query, so the last two requests are identical.
    EXPECT_EQ(
        actions.link.sent(),
        (Sent{{"GET", "/api/tracks?offset=0&limit=500&sort=artist"},
              {"GET", "/api/tracks?offset=0&limit=500&sort=artist&order=desc&sampleRate=96000"},
              {"GET", "/api/tracks?offset=0&limit=500&sort=artist&order=desc&sampleRate=96000"}}));
}

TEST_F(TracksPageTest, AFailedPageChangesNothingAndIsAskedAgain) {
    stub().on("GET", "/api/tracks", StubReply{500, R"({"error":"busy"})"});
    tracksPage.refresh();
    ASSERT_TRUE(received(1));
    EXPECT_EQ(tracksPage.rows()->count(), 0);
    // An empty table has no last row; showing the page again tries again.
    tracksPage.refresh();
    // The failed load already recorded its key, so this retry comes from the table being empty,
    // not from a change.
    ASSERT_TRUE(received(2));

    stub().on("GET", "/api/tracks", StubReply{200, page(1, 500, 600)});
    tracksPage.refresh();
    ASSERT_TRUE(received(3));
    stub().on("GET", "/api/tracks", StubReply{503, "{}"});
    tracksPage.rows()->rowShown(499);
    ASSERT_TRUE(received(4));
    EXPECT_EQ(tracksPage.rows()->count(), 500);
    EXPECT_EQ(tracksPage.total(), 600);
    // The page is full, so showing it again does not reload.
    tracksPage.refresh();
    // Only 500 of 600 rows are here, yet `refresh` retries just an empty table; the missing page
    // waits for the last row to be shown again.
    EXPECT_FALSE(tracksPage.loadingMore());

    stub().on("GET", "/api/tracks", StubReply{200, page(501, 100, 600)});
    tracksPage.rows()->rowShown(499);
    ASSERT_TRUE(received(5));
    EXPECT_EQ(tracksPage.rows()->count(), 600);
    const auto& requests = stub().requests();
    // The offset is the row count, which the failure left at 500, so the retry asks for the same
    // page.
    EXPECT_EQ(requests[3].target, requests[4].target);
    EXPECT_EQ(requests[4].target, "/api/tracks?offset=500&limit=500&sort=artist");
}

class SmartListPageTest : public ::testing::Test {
  protected:
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }

    testing::FakeLibraryActions actions;
    SmartListPageModel smartPage{actions, kit::SmartList::mostPlayed};
};

TEST_F(SmartListPageTest, ChoosingAnotherListOrAChangedLibraryReloadsIt) {
    stub().on("GET", "/api/smart/most-played", StubReply{200, trackList(1, 3)});
    stub().on("GET", "/api/smart/recently-added", StubReply{200, trackList(10, 2)});
    EXPECT_EQ(smartPage.title(), "Most Played");
    smartPage.refresh();
    ASSERT_TRUE(waitUntil([&] { return smartPage.rows()->count() == 3; }));
    // Nothing has changed, so this sends no request; the list of three sent requests below
    // confirms it.
    smartPage.refresh();

    QSignalSpy kinds(&smartPage, &SmartListPageModel::kindChanged);
    smartPage.setKindText("recently-added");
    smartPage.setKindText("weekly");  // not a list: ignored
    EXPECT_EQ(kinds.count(), 1);
    EXPECT_EQ(smartPage.title(), "Recently Added");
    EXPECT_EQ(smartPage.kind(), kit::SmartList::recentlyAdded);
    // The old rows stay until the new ones arrive.
    EXPECT_EQ(smartPage.rows()->count(), 3);
    smartPage.refresh();
    ASSERT_TRUE(waitUntil([&] { return smartPage.rows()->count() == 2; }));
    EXPECT_EQ(smartPage.rows()->tracks().front().id, 10);

    actions.libraryVersionValue = 3;
    smartPage.refresh();
    // The reload brings the same two tracks, so the row count could not show that it happened; the
    // request count does.
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 3; }));
    EXPECT_EQ(actions.link.sent(), (Sent{{"GET", "/api/smart/most-played"},
                                         {"GET", "/api/smart/recently-added"},
                                         {"GET", "/api/smart/recently-added"}}));

    smartPage.setKind(kit::SmartList::recentlyPlayed);
    EXPECT_EQ(smartPage.title(), "Recently Played");
    EXPECT_EQ(smartPage.kindText(), "recently-played");
}

TEST_F(SmartListPageTest, AFailedLoadEmptiesTheList) {
    stub().on("GET", "/api/smart/most-played", StubReply{200, trackList(1, 3)});
    smartPage.refresh();
    ASSERT_TRUE(waitUntil([&] { return smartPage.rows()->count() == 3; }));
    stub().on("GET", "/api/smart/most-played", StubReply{500, R"({"error":"busy"})"});
    // Without a new version `refresh` would see nothing to reload, and the failing reply would
    // never be asked for.
    actions.libraryVersionValue = 1;
    smartPage.refresh();
    ASSERT_TRUE(waitUntil([&] { return smartPage.rows()->count() == 0; }));
    EXPECT_EQ(smartPage.title(), "Most Played");
}

}  // namespace
}  // namespace quillet::app
