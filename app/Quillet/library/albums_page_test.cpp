/*
 * Drives the albums page model against a local stub server and checks both the requests it sends
 * and the list it ends up with. A test sets the stub's reply for the albums path, changes the fake
 * library's focus or version where needed, calls `refresh` or `setSort`, then waits for `changed`
 * or for the end of loading. The stub answers by path and ignores the offset, so a load of several
 * pages gathers the same page again and again, and the expected counts follow from that.
 */
#include "app/Quillet/library/albums_page_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/library_json_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using testing::albumPageJson;
using Sent = ui::testing::SentRequests;

class AlbumsPageTest : public ::testing::Test {
  protected:
    void reply(const QByteArray& body, int status = 200) {
        library.link.stub.on("GET", "/api/albums", StubReply{status, body});
    }
    // Refreshes and waits for the load to end (the page reports a change).
    void load() {
        // The spy must exist before `refresh` so that no change is missed. After the first load a
        // test has to alter the version or the focus before calling this, because an unchanged key
        // sends no request. A timeout ends only this helper, not the calling test.
        QSignalSpy changes(&page, &AlbumsPageModel::changed);
        page.refresh();
        ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty() && !page.loading(); }, 30s));
    }
    Sent sent() const { return library.link.sent(); }

    // Declared before `page`, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    testing::FakeLibraryActions library;
    AlbumsPageModel page{library};
};

TEST_F(AlbumsPageTest, LoadsEveryAlbumInPagesOf500WithTheFocusFiltersAndTheSort) {
    library.focusValue.sampleRates = {96000, 44100};
    library.focusValue.genres = {"Jazz"};
    library.focusValue.yearFrom = 1990;
    library.focusValue.folder = "";
    // The focus's own limit and offset must not reach the server; the requests below carry the
    // page's 500 and its running offset instead.
    library.focusValue.limit = 20;
    library.focusValue.offset = 40;
    reply(albumPageJson(1, 500, 1200));
    // The page counts as loading even before the first `refresh`, which keeps the empty state
    // hidden.
    EXPECT_TRUE(page.loading());
    EXPECT_FALSE(page.showsEmptyState());
    load();

    // 1500 gathered from three pages of 500 (the stub repeats its page): not below the total.
    const QByteArray filters = "&sampleRate=96000%2C44100&genre=Jazz&yearFrom=1990&folder=";
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums?offset=0&limit=500&sort=artist" + filters},
                            {"GET", "/api/albums?offset=500&limit=500&sort=artist" + filters},
                            {"GET", "/api/albums?offset=1000&limit=500&sort=artist" + filters}}));
    EXPECT_EQ(page.albums()->count(), 1500);
    // The subtitle counts the albums gathered, not the total of 1200 the server reported.
    EXPECT_EQ(page.subtitle(), "1500 albums");
    EXPECT_FALSE(page.loading());
}

TEST_F(AlbumsPageTest, PagingStopsAtTheTotalOrAtAnEmptyPage) {
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<QByteArray> offsets;
        int albums;
    };
    // The next offset is the number of albums gathered so far, not a multiple of 500. With 3
    // albums a page and a total of 10, the offsets are 0, 3, 6 and 9, and the load stops at 12. An
    // empty page has to end the load, since the offset would otherwise stay at 0 and the same
    // request would repeat without end.
    const std::vector<Case> cases{
        {"exactly one full page", albumPageJson(1, 500, 500), {"0"}, 500},
        {"one album more", albumPageJson(1, 500, 501), {"0", "500"}, 1000},
        {"an empty page below the total", albumPageJson(1, 0, 40), {"0"}, 0},
        {"a short page below the total", albumPageJson(1, 3, 10), {"0", "3", "6", "9"}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library and model for each case, so that the request log and the load key start
        // empty.
        testing::FakeLibraryActions fresh;
        fresh.link.stub.on("GET", "/api/albums", StubReply{200, c.body});
        AlbumsPageModel model{fresh};
        model.refresh();
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }, 30s));
        Sent expected;
        for (const QByteArray& offset : c.offsets)
            expected.emplace_back("GET", "/api/albums?offset=" + offset + "&limit=500&sort=artist");
        EXPECT_EQ(fresh.link.sent(), expected);
        EXPECT_EQ(model.albums()->count(), c.albums);
    }
}

TEST_F(AlbumsPageTest, EachSortEntrySendsItsFieldAndOnlyRecentlyAddedRunsNewestFirst) {
    const QVariantList options = page.sortOptions();
    // Stops the test on a wrong size, because the loop below indexes four entries.
    ASSERT_EQ(options.size(), 4);
    const std::vector<std::pair<QString, QString>> entries{
        {"Artist", "artist"}, {"Title", "title"}, {"Year", "year"}, {"Recently Added", "added"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(options[i].toMap().value("text"), entries[std::size_t(i)].first);
        EXPECT_EQ(options[i].toMap().value("value"), entries[std::size_t(i)].second);
    }
    EXPECT_EQ(page.sortIndex(), 0);

    reply(albumPageJson(1, 2, 2));
    load();
    // "artist" is missing here because the load above has already sent it as the default sort.
    // `setSort` starts the load itself, without a `refresh`.
    for (const char* sort : {"added", "year", "title"}) {
        QSignalSpy changes(&page, &AlbumsPageModel::changed);
        page.setSort(sort);
        ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, 30s));
    }
    page.setSort("genre");  // not an entry: ignored
    EXPECT_EQ(page.sort(), "title");
    EXPECT_EQ(page.sortIndex(), 1);
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums?offset=0&limit=500&sort=artist"},
                            {"GET", "/api/albums?offset=0&limit=500&sort=added&order=desc"},
                            {"GET", "/api/albums?offset=0&limit=500&sort=year"},
                            {"GET", "/api/albums?offset=0&limit=500&sort=title"}}));
}

TEST_F(AlbumsPageTest, ReloadsOnlyWhenTheVersionTheFocusOrTheSortChanged) {
    reply(albumPageJson(1, 2, 2));
    load();
    page.refresh();  // same key
    EXPECT_EQ(sent().size(), 1u);

    library.libraryVersionValue = 3;
    load();
    EXPECT_EQ(sent().size(), 2u);

    // Paging fields of the focus count too: the key compares the whole query.
    library.focusValue.limit = 10;
    // The request sent is the same as before, since the page uses its own limit; only the key
    // differs.
    load();
    EXPECT_EQ(sent().size(), 3u);
    page.refresh();
    page.setSort("artist");  // the current sort
    EXPECT_EQ(sent().size(), 3u);
}

TEST_F(AlbumsPageTest, AFailedPageEndsTheLoadWithTheAlbumsGatheredBefore) {
    // 500 of 900 calls for a second page, and the repeated reply brings the count to 1000.
    reply(albumPageJson(1, 500, 900));
    load();
    EXPECT_EQ(page.albums()->count(), 1000);

    // A reload whose first page fails: nothing gathered, the empty state shows, silently.
    reply("{}", 500);
    library.libraryVersionValue = 1;
    load();
    EXPECT_EQ(page.albums()->count(), 0);
    EXPECT_TRUE(page.showsEmptyState());
    EXPECT_TRUE(library.alerts.empty());

    // A failure on the second page keeps the first (the first page is held until the stub
    // answers failures).
    const QByteArray first = albumPageJson(1, 500, 900);
    library.link.stub.on("GET", "/api/albums",
                         StubReply{200, {}, "application/json", false, first.size()});
    library.libraryVersionValue = 2;
    QSignalSpy changes(&page, &AlbumsPageModel::changed);
    page.refresh();
    // Two requests from the first load and one from the failed reload came before, so the fourth
    // is the held first page. It must have reached the stub before the reply is switched below.
    ASSERT_TRUE(waitUntil([&] { return library.link.stub.requests().size() == 4; }, 30s));
    // Switched before the held page is released, because its completion triggers the request for
    // the second page. The status is 200 here: a body that can't be decoded ends the load just as
    // an error status does.
    reply("not json");
    library.link.stub.sendHeld(first);
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, 30s));
    EXPECT_EQ(library.link.stub.requests().size(), 5u);
    EXPECT_EQ(page.albums()->count(), 500);
}

TEST_F(AlbumsPageTest, TheEmptyStateSaysWhetherTheFocusFilters) {
    reply(albumPageJson(1, 0, 0));
    EXPECT_FALSE(page.showsEmptyState());  // while the first load runs: an empty grid
    load();
    EXPECT_TRUE(page.showsEmptyState());
    EXPECT_EQ(page.emptyTitle(), "No albums yet");
    EXPECT_EQ(page.emptyDescription(), "Add music to the library folder.");
    EXPECT_EQ(page.subtitle(), "0 albums");

    library.focusValue.folder = "";  // an empty folder filters too
    load();
    EXPECT_EQ(page.emptyTitle(), "No albums match the Focus");
    EXPECT_EQ(page.emptyDescription(), "");
    EXPECT_EQ(page.focusChips()->chips(), QStringList{QStringLiteral(u"\U0001F4C1 top level")});
}

TEST_F(AlbumsPageTest, ALoadSupersededByANewKeyNeverReplacesTheNewerList) {
    const QByteArray stale = albumPageJson(1, 3, 3);
    library.link.stub.on("GET", "/api/albums",
                         StubReply{200, {}, "application/json", false, stale.size()});
    page.refresh();
    // Without this wait the first request could still be on its way and receive the newer reply
    // set below.
    ASSERT_TRUE(waitUntil([&] { return library.link.stub.requests().size() == 1; }, 30s));

    reply(albumPageJson(10, 2, 2));
    library.libraryVersionValue = 1;
    load();
    ASSERT_EQ(page.albums()->count(), 2);

    // The first load's reply comes in late: dropped.
    library.link.stub.sendHeld(stale);
    // The condition is never true, so this waits the full 300 ms to give the late reply time to
    // arrive. A dropped reply gives no signal to wait for.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(page.albums()->count(), 2);
    // The ids tell the lists apart: the stale one starts at 1, the newer one at 10.
    EXPECT_EQ(page.albums()->albums().front().id, 10);
    EXPECT_EQ(sent().size(), 2u);
}

}  // namespace
}  // namespace quillet::app
