/*
 * Checks the artist page against a local stub server: what it shows after a good reply, after a
 * failed one, and when two loads overlap. The fixture counts `changed` signals, and `load` uses
 * that count to tell when a reply has been applied. Since the page asks only for a new library
 * version, a test raises the version before it loads again.
 */
#include "app/Quillet/library/artist_page_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/page_test_records.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;
using testing::AlbumRecord;
using testing::ArtistRecord;
using testing::TrackRecord;

QByteArray detailJson(const ArtistRecord& artist, const std::vector<AlbumRecord>& albums,
                      const std::vector<TrackRecord>& appearsOn) {
    return R"({"albums":)" + testing::albumRecords(albums) + R"(,"appearsOn":)" +
           testing::trackRecords(appearsOn) + R"(,"artist":)" + testing::artistRecord(artist) + "}";
}

class ArtistPageModelTest : public ::testing::Test {
  protected:
    // The target is relative to the count so far, so this works for repeated loads in one test. A
    // failed reply also emits `changed` and therefore ends the wait too.
    void load() {
        const int target = changes + 1;
        page.refresh();
        ASSERT_TRUE(waitUntil([&] { return changes >= target; }));
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }

    testing::FakeLibraryActions actions;
    // The id 5 has to match the path the tests stub, "/api/artists/5".
    ArtistPageModel page{actions, 5};
    int changes = 0;
    // Initialised last, because it needs `page` to be built and `changes` to be set.
    QMetaObject::Connection counting =
        QObject::connect(&page, &ArtistPageModel::changed, [this] { ++changes; });
};

TEST_F(ArtistPageModelTest, ShowsTheArtistAndCountsTheListedAlbums) {
    EXPECT_EQ(page.title(), "Artist");
    EXPECT_FALSE(page.loaded());
    // The artist's album count says 4; the page counts the albums it lists.
    stub().on("GET", "/api/artists/5",
              testing::ok(detailJson({.name = "Nina", .albumCount = 4, .trackCount = 1234},
                                     {{.id = 1, .title = "One"}, {.id = 2, .title = "Two"}},
                                     {{.id = 9, .title = "Guest"}})));
    load();
    EXPECT_EQ(testing::targets(stub()), std::vector<QByteArray>{"/api/artists/5"});
    EXPECT_EQ(page.title(), "Nina");
    EXPECT_EQ(page.name(), "Nina");
    // The record above names no artwork, so this key is the default of `ArtistRecord`.
    EXPECT_TRUE(page.portraitUrl().endsWith("/api/artwork/portrait-key?size=300"));
    // The track count is the artist's own 1234, not the single track listed, and it is printed
    // without a group separator.
    EXPECT_EQ(page.counts(), QString::fromUtf8("2 albums · 1234 tracks"));
    ASSERT_EQ(page.albums()->count(), 2);
    EXPECT_EQ(page.albums()->albums()[1].id, 2);
    ASSERT_EQ(page.appearsOn()->count(), 1);
    EXPECT_EQ(page.appearsOn()->tracks()[0].title, "Guest");
    EXPECT_TRUE(page.appearsOn()->showAlbum());
    EXPECT_FALSE(page.appearsOn()->showDisc());
    EXPECT_EQ(page.about()->artistId(), 5);

    // Same version: nothing asked.
    page.refresh();
    EXPECT_EQ(stub().requests().size(), 1u);
}

TEST_F(ArtistPageModelTest, NoOwnAlbumsNoArtworkAndThenAFailedReloadEmptiesThePage) {
    // The artwork is set to `nullopt` explicitly to override the record's default key. The album
    // count of 3 must not show, as no album is listed.
    stub().on(
        "GET", "/api/artists/5",
        testing::ok(detailJson(
            {.name = "Guest", .artwork = std::nullopt, .albumCount = 3, .trackCount = 7}, {}, {})));
    load();
    EXPECT_EQ(page.counts(), QString::fromUtf8("0 albums · 7 tracks"));
    EXPECT_EQ(page.portraitUrl(), "");
    EXPECT_EQ(page.albums()->count(), 0);
    EXPECT_EQ(page.appearsOn()->count(), 0);

    // The server no longer knows the artist: the page empties under "Artist".
    stub().on("GET", "/api/artists/5", {.status = 404, .body = R"({"error":"not found"})"});
    actions.libraryVersionValue = 3;
    load();
    EXPECT_FALSE(page.loaded());
    EXPECT_EQ(page.title(), "Artist");
    EXPECT_EQ(page.counts(), "");
    EXPECT_EQ(stub().requests().size(), 2u);
}

TEST_F(ArtistPageModelTest, ANewerLoadDropsTheLateReplyOfTheOlderOne) {
    const QByteArray old = detailJson({.name = "Old"}, {}, {});
    stub().on("GET", "/api/artists/5", testing::held(old));
    page.refresh();
    // The older request must have reached the stub before the reply is replaced, or it could be
    // answered with "New".
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    stub().on("GET", "/api/artists/5", testing::ok(detailJson({.name = "New"}, {}, {})));
    actions.libraryVersionValue = 1;
    // The older reply is still held, so the one change waited for here comes from the newer load.
    load();
    EXPECT_EQ(page.name(), "New");
    ASSERT_TRUE(testing::finishHeld(actions.link, old));
    EXPECT_EQ(page.name(), "New");
    // The name alone would not show a reply applied twice; a count of 1 proves that the late reply
    // never got as far as `setDetail`, which would have emitted again.
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace quillet::app
