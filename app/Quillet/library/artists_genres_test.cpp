/*
 * Checks the artists, genres and single genre pages against a local stub server, comparing the
 * exact requests sent and the rows shown. The three share a pattern: `refresh` loads when the
 * library version is new, and the global focus neither filters the request nor causes a reload.
 * The tests set a focus to prove this, and wait on the row count or on `changed` to know that a
 * load has ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/Quillet/library/artists_page_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/genre_page_model.hpp"
#include "app/Quillet/library/genres_page_model.hpp"
#include "app/Quillet/library/library_json_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// The artwork key is "a" followed by the id, so artist 3 gets "a3"; without artwork the field is a
// JSON null.
QByteArray artistJson(int id, int albums, int tracks, bool artwork) {
    return R"({"albumCount":)" + QByteArray::number(albums) + R"(,"artwork":)" +
           (artwork ? R"("a)" + QByteArray::number(id) + '"' : QByteArray("null")) + R"(,"id":)" +
           QByteArray::number(id) + R"(,"name":"Artist )" + QByteArray::number(id) +
           R"(","sortName":null,"trackCount":)" + QByteArray::number(tracks) + "}";
}

// `total` is independent of `count`, so that a page can claim more artists than it holds. With a
// count of 0 the loop adds nothing and the items are an empty array.
QByteArray artistPage(int count, int total) {
    QByteArray items;
    for (int id = 1; id <= count; ++id)
        items += (id > 1 ? "," : "") + artistJson(id, 1, 1, false);
    return R"({"items":[)" + items + R"(],"total":)" + QByteArray::number(total) + "}";
}

TEST(ArtistsPage, PortraitsWithCountsFromTheWholeListIgnoringTheFocus) {
    testing::FakeLibraryActions library;
    // This filter must be absent from the request checked below.
    library.focusValue.genres = {"Jazz"};
    library.link.stub.on("GET", "/api/artists",
                         StubReply{200, "{\"items\":[" + artistJson(3, 3, 30, true) + "," +
                                            artistJson(4, 0, 12, false) + "],\"total\":2}"});
    ArtistsPageModel page{library};
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.artists()->count() == 2; }, 30s));
    EXPECT_EQ(library.link.sent(), (Sent{{"GET", "/api/artists?offset=0&limit=1000"}}));

    const ui::RowListModel& artists = *page.artists();
    EXPECT_EQ(artists.value(0, "artistId"), qint64(3));
    EXPECT_EQ(artists.value(0, "name"), "Artist 3");
    EXPECT_EQ(artists.value(0, "count"), "3 albums");
    // Compared with the server object's own address for key "a3", which spares the test from
    // spelling out the stub's address.
    EXPECT_EQ(artists.value(0, "artworkUrl").toUrl(),
              library.link.server.artworkURL(QStringLiteral("a3"), 300));
    // Artist 4 has no albums, so the text falls back to the 12 tracks.
    EXPECT_EQ(artists.value(1, "count"), "12 tracks");
    EXPECT_TRUE(artists.value(1, "artworkUrl").toUrl().isEmpty());
    EXPECT_EQ(page.subtitle(), "2 artists");

    page.refresh();  // same version
    library.focusValue.genres.clear();
    page.refresh();  // the focus is not part of the key
    EXPECT_EQ(library.link.sent().size(), 1u);
}

TEST(ArtistsPage, PagesOf1000UntilTheTotalOrAnEmptyPage) {
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<QByteArray> offsets;
    };
    // 1000 of 1001 calls for a second page at offset 1000, and the repeated reply brings the count
    // to 2000, which ends the load. The empty page ends it at once although 0 is below the total
    // of 5.
    const std::vector<Case> cases{
        {"exactly 1000", artistPage(1000, 1000), {"0"}},
        {"1001", artistPage(1000, 1001), {"0", "1000"}},
        {"an empty page below the total", artistPage(0, 5), {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeLibraryActions library;
        library.link.stub.on("GET", "/api/artists", StubReply{200, c.body});
        ArtistsPageModel page{library};
        // A flag rather than a row count, because the empty page leaves the list with 0 rows, just
        // as it started.
        bool done = false;
        QObject::connect(&page, &ArtistsPageModel::changed, [&] { done = true; });
        page.refresh();
        ASSERT_TRUE(waitUntil([&] { return done; }, 30s));
        Sent expected;
        for (const QByteArray& offset : c.offsets)
            expected.emplace_back("GET", "/api/artists?offset=" + offset + "&limit=1000");
        EXPECT_EQ(library.link.sent(), expected);
    }
}

TEST(GenresPage, RowsWithCountsAndAFailureEmptiesTheList) {
    testing::FakeLibraryActions library;
    // The genres are sorted neither by name nor by id, so the checks below show that the server's
    // order is kept.
    library.link.stub.on("GET", "/api/genres",
                         StubReply{200, R"([{"albumCount":3,"id":9,"name":"Jazz","trackCount":41},
                           {"albumCount":1,"id":2,"name":"Ambient","trackCount":7}])"});
    GenresPageModel page{library};
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.genres()->count() == 2; }, 30s));
    EXPECT_EQ(page.genres()->value(0, "name"), "Jazz");
    EXPECT_EQ(page.genres()->value(0, "genreId"), qint64(9));
    EXPECT_EQ(page.genres()->value(0, "counts"), QStringLiteral(u"3 albums · 41 tracks"));
    EXPECT_EQ(page.genres()->value(1, "name"), "Ambient");

    library.focusValue.genres = {"Rock"};
    page.refresh();  // the focus does not apply
    EXPECT_EQ(library.link.sent().size(), 1u);

    library.link.stub.on("GET", "/api/genres", StubReply{503, "{}"});
    // Without a new version the `refresh` below would send nothing and the two old rows would
    // stay.
    library.libraryVersionValue = 1;
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.genres()->count() == 0; }, 30s));
    EXPECT_TRUE(library.alerts.empty());
}

TEST(GenrePage, TheNameIsTheOnlyFilterAndOnlyTheFirstPageShows) {
    testing::FakeLibraryActions library;
    // The focus asks for 24 bits, yet the request below may carry the genre alone.
    library.focusValue.bits = {24};
    library.link.stub.on("GET", "/api/albums",
                         StubReply{200, testing::albumPageJson(1, 1000, 1500)});
    // The name has a space and an ampersand on purpose: unencoded, the ampersand would end the
    // genre value and begin another query item. They are sent as %20 and %26.
    GenrePageModel page{library, QStringLiteral("Drum & Bass")};
    EXPECT_EQ(page.name(), "Drum & Bass");
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.albums()->count() == 1000; }, 30s));
    // The reply holds 1000 of 1500 albums, so a page that went on loading would show a second
    // request at offset 1000 here.
    EXPECT_EQ(
        library.link.sent(),
        (Sent{{"GET", "/api/albums?offset=0&limit=1000&sort=artist&genre=Drum%20%26%20Bass"}}));

    page.refresh();
    EXPECT_EQ(library.link.sent().size(), 1u);

    // The failed reload replaces the 1000 albums with an empty list instead of keeping the old
    // ones.
    library.link.stub.on("GET", "/api/albums", StubReply{500, "{}"});
    library.libraryVersionValue = 2;
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.albums()->count() == 0; }, 30s));
}

}  // namespace
}  // namespace quillet::app
