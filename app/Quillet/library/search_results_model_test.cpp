/*
 * Runs the search page's model against a stub server with timers the test moves by hand. A test
 * sets a text, advances the time past the pause and waits until the model has reported a change.
 * That makes the pause exact to the millisecond, while requests and replies still pass through the
 * event loop. The checks cover the address asked for, the row counts and which reply wins.
 */
#include "app/Quillet/library/search_results_model.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/page_test_records.hpp"
#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::testing::waitUntil;
using testing::AlbumRecord;
using testing::ArtistRecord;
using testing::TrackRecord;

QByteArray resultJson(const std::vector<ArtistRecord>& artists,
                      const std::vector<AlbumRecord>& albums,
                      const std::vector<TrackRecord>& tracks) {
    QByteArray artistList = "[";
    // The list starts as a lone bracket, so a size above 1 means an artist is already in it and a
    // comma is due.
    for (const auto& artist : artists)
        artistList += QByteArray(artistList.size() > 1 ? "," : "") + testing::artistRecord(artist);
    return R"({"albums":)" + testing::albumRecords(albums) + R"(,"artists":)" + artistList +
           R"(],"tracks":)" + testing::trackRecords(tracks) + "}";
}

// Counts the model's changes from the moment the page is made. The page starts with the text "b"
// but searches for nothing until a refresh or a new text.
class SearchResultsModelTest : public ::testing::Test {
  protected:
    // Waits until the search's reply is applied.
    void settle(int target) {
        // The target is a total since the start of the test, not a number of further changes.
        ASSERT_TRUE(waitUntil([&] { return changes >= target; }));
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }

    // The actions and the timers come before the page, which is built from them.
    testing::FakeLibraryActions actions;
    std::shared_ptr<kit::testing::ManualTimers> timers =
        std::make_shared<kit::testing::ManualTimers>();
    SearchResultsModel page{actions, "b", timers};
    int changes = 0;
    QMetaObject::Connection counting =
        QObject::connect(&page, &SearchResultsModel::changed, [this] { ++changes; });
};

TEST_F(SearchResultsModelTest, FastTypingSendsOneRequestForTheWholeWordAfterThePause) {
    stub().on("GET", "/api/search", testing::ok(resultJson({}, {}, {{.id = 1}})));
    page.refresh();
    // 150 ms for "b" and 150 ms for "bo" both fall short of the 200 ms pause, and each new text
    // starts it again. Only "bop" gets its full time, 199 + 1 ms.
    timers->advance(150ms);
    page.setText("bo");
    timers->advance(150ms);
    page.setText("bop");
    timers->advance(199ms);
    // Nothing is sent before the pause after the last keystroke has passed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stub().requests().empty());
    timers->advance(1ms);
    settle(1);
    EXPECT_EQ(testing::targets(stub()), std::vector<QByteArray>{"/api/search?q=bop&limit=50"});
    EXPECT_TRUE(page.hasResult());

    // Shown again with the same text: no new search.
    page.refresh();
    // Five times the pause, so a search started by mistake would have been sent by now.
    timers->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(stub().requests().size(), 1u);
}

TEST_F(SearchResultsModelTest, TheTextGoesOutExactlyAsTyped) {
    // Setting a new text starts the search by itself; no refresh is needed.
    page.setText("  miles davis ");
    timers->advance(200ms);
    settle(1);
    ASSERT_EQ(stub().requests().size(), 1u);
    // Two spaces in front, one between the words and one behind, each encoded as %20.
    EXPECT_EQ(stub().requests()[0].query(), "q=%20%20miles%20davis%20&limit=50");
}

TEST_F(SearchResultsModelTest, SectionsShowWhatMatched) {
    struct Case {
        QByteArray body;
        int artists, albums, tracks;
        bool noResults;
    };
    const std::vector<Case> cases = {
        {resultJson({}, {}, {}), 0, 0, 0, true},
        {resultJson({}, {}, {{.id = 1}, {.id = 2}}), 0, 0, 2, false},
        {resultJson({{.id = 3, .name = "Ana", .artwork = std::nullopt}, {.id = 4}}, {{.id = 8}},
                    {}),
         2, 1, 0, false},
    };
    // Serves as the search text and as the number of changes expected: each round needs a text not
    // searched before and adds one change.
    int text = 0;
    for (const auto& c : cases) {
        stub().on("GET", "/api/search", testing::ok(c.body));
        page.setText(QString::number(++text));
        timers->advance(200ms);
        settle(text);
        EXPECT_TRUE(page.hasResult());
        EXPECT_EQ(page.noResults(), c.noResults) << text;
        EXPECT_EQ(page.artists()->count(), c.artists) << text;
        EXPECT_EQ(page.albums()->count(), c.albums) << text;
        EXPECT_EQ(page.tracks()->count(), c.tracks) << text;
    }
    // An artist without artwork has no portrait address; one with artwork has it at 300.
    EXPECT_EQ(page.artists()->value(0, "artistId").toLongLong(), 3);
    EXPECT_EQ(page.artists()->value(0, "artworkUrl").toString(), "");
    EXPECT_TRUE(page.artists()->value(1, "artworkUrl").toString().endsWith("size=300"));
}

TEST_F(SearchResultsModelTest, AFailureEmptiesThePageAndAnOlderReplyNeverLands) {
    stub().on("GET", "/api/search", testing::ok(resultJson({}, {}, {{.id = 1}})));
    page.refresh();
    timers->advance(200ms);
    settle(1);

    // "bo" is under way when the text changes: what was shown stays until "bop" answers, and
    // the late answer for "bo" is dropped.
    const QByteArray late = resultJson({}, {{.id = 2}, {.id = 3}}, {});
    stub().on("GET", "/api/search", testing::held(late));
    page.setText("bo");
    timers->advance(200ms);
    // Once the request for "bo" is with the server its held reply is fixed, and the next reply can
    // be registered for "bop".
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 2; }));
    stub().on("GET", "/api/search", testing::ok(resultJson({}, {{.id = 4}}, {})));
    page.setText("bop");
    // The one track found for "b" is still there during the pause.
    EXPECT_EQ(page.tracks()->count(), 1);
    timers->advance(200ms);
    // The second change can only come from "bop", as the answer for "bo" is still held.
    settle(2);
    EXPECT_EQ(page.albums()->count(), 1);
    // The late answer lists two albums, 2 and 3, so a count still at 1 and the id 4 show that it
    // was dropped.
    ASSERT_TRUE(testing::finishHeld(actions.link, late));
    EXPECT_EQ(page.albums()->count(), 1);
    EXPECT_EQ(page.albums()->albums()[0].id, 4);

    // Server unreachable (here: an error reply): the page is blank, no result.
    stub().on("GET", "/api/search", {.status = 503});
    page.setText("bops");
    timers->advance(200ms);
    settle(3);
    EXPECT_FALSE(page.hasResult());
    // A failed search is not the same as a search without matches, so the page does not claim
    // there were none.
    EXPECT_FALSE(page.noResults());
    EXPECT_EQ(page.albums()->count(), 0);
}

}  // namespace
}  // namespace quillet::app
