/*
 * Checks the album page's text helpers directly, and the page model against a stub HTTP server and
 * a fake LibraryActions that records what it is told. The model tests prepare replies for album 7,
 * call load() to refresh and wait for both replies, then read the page's getters or the fake's
 * recorded calls. Because refresh ignores an unchanged library version, a test that loads twice
 * must change libraryVersionValue in between.
 */
#include "app/Quillet/library/album_page_model.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/page_test_records.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;
using testing::AlbumRecord;
using testing::TrackRecord;

// Reduces tracks to their ids, in order, so that one comparison checks both which tracks were
// passed on and their sequence.
std::vector<std::int64_t> ids(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<std::int64_t> out;
    for (const auto& track : tracks)
        out.push_back(track.id);
    return out;
}

kit::schemas::Track trackOnDisc(std::optional<std::int64_t> disc) {
    kit::schemas::Track track;
    track.discNo = disc;
    return track;
}

TEST(AlbumFactsTest, JoinsThePresentFactsWithAMiddleDot) {
    struct Case {
        std::optional<std::int64_t> year;
        std::optional<std::string> label;
        std::int64_t trackCount;
        std::int64_t durationMs;
        QString facts;
    };
    // The cases cover both optional facts present, both missing, and each missing alone. They also
    // pin two details: the count has no singular form ("1 tracks"), and 59999 ms is cut to 0:59
    // rather than rounded up to 1:00.
    const std::vector<Case> cases = {
        {2019, "Blue Note", 9, 2700000, QString::fromUtf8("2019 · Blue Note · 9 tracks · 45:00")},
        {std::nullopt, std::nullopt, 9, 2700000, QString::fromUtf8("9 tracks · 45:00")},
        {std::nullopt, "ECM", 12, 3723000, QString::fromUtf8("ECM · 12 tracks · 1:02:03")},
        {1999, std::nullopt, 1, 59999, QString::fromUtf8("1999 · 1 tracks · 0:59")},
    };
    for (const auto& c : cases) {
        kit::schemas::AlbumDetail detail;
        detail.album.year = c.year;
        detail.album.label = c.label;
        detail.album.trackCount = c.trackCount;
        detail.album.durationMs = c.durationMs;
        EXPECT_EQ(albumFacts(detail), c.facts);
    }
}

TEST(DiscHeadersTest, NeedTwoDistinctDiscNumbers) {
    using Discs = std::vector<std::optional<std::int64_t>>;
    // Covers repeated numbers, numbers out of order, tracks without a number and an empty list.
    // The pair {2, none, 1} shows that a gap between two different discs does not hide the
    // headers.
    const std::vector<std::pair<Discs, bool>> cases = {
        {{1, 1, 2}, true},
        {{2, std::nullopt, 1}, true},
        {{1, 1, 1}, false},
        {{std::nullopt, std::nullopt}, false},
        {{2, std::nullopt, std::nullopt}, false},
        {{}, false},
    };
    for (const auto& [discs, shows] : cases) {
        std::vector<kit::schemas::Track> tracks;
        for (const auto& disc : discs)
            tracks.push_back(trackOnDisc(disc));
        // The list's length is printed on failure as a hint to which case broke.
        EXPECT_EQ(showsDiscHeaders(tracks), shows) << discs.size();
    }
}

// Holds one page for album 7 and counts its changed signals, which is how the tests know that a
// reply has been applied.
class AlbumPageModelTest : public ::testing::Test {
  protected:
    void answer(const AlbumRecord& album, const std::vector<TrackRecord>& tracks) {
        // Replaces the album reply only. The similar-albums path is a separate address that a test
        // prepares itself when it cares about the result.
        stub().on("GET", "/api/albums/7", testing::ok(detailJson(album, tracks)));
    }
    static QByteArray detailJson(const AlbumRecord& album, const std::vector<TrackRecord>& tracks) {
        return R"({"album":)" + testing::albumRecord(album) + R"(,"tracks":)" +
               testing::trackRecords(tracks) + "}";
    }
    // Refreshes and waits until both replies (album, then similar albums) are applied.
    void load() {
        // One signal comes from setDetail and one from setSimilar, and both are sent on failure
        // too, so two more than the present count marks a finished load whatever the server
        // answers. After a first load that left the count at 2, the next one waits for 4.
        const int target = changes + 2;
        page.refresh();
        ASSERT_TRUE(waitUntil([&] { return changes >= target; }));
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }

    // The order of these members matters: page keeps a reference to actions, so it must be built
    // after it and destroyed before it.
    testing::FakeLibraryActions actions;
    AlbumPageModel page{actions, 7};
    int changes = 0;
    // Connected while the fixture is built, so signals are counted before the test body starts.
    // The counter is declared above it because the lambda writes to it.
    QMetaObject::Connection counting =
        QObject::connect(&page, &AlbumPageModel::changed, [this] { ++changes; });
};

TEST_F(AlbumPageModelTest, LoadsTheAlbumThenItsSimilarAlbums) {
    EXPECT_FALSE(page.loaded());
    EXPECT_EQ(page.title(), "Album");
    answer({.id = 7,
            .title = "Blue",
            .year = 2019,
            .label = "Label",
            .trackCount = 3,
            .durationMs = 2700000,
            .bits = 24,
            .rate = 96000},
           {{.id = 1, .discNo = 1}, {.id = 2, .discNo = 1}, {.id = 3, .discNo = 2}});
    stub().on("GET", "/api/albums/7/similar",
              testing::ok(testing::albumRecords({{.id = 8, .title = "Green"}})));
    load();
    // The album comes first and the similar albums second, since the second call is made from the
    // first one's reply.
    EXPECT_EQ(testing::targets(stub()),
              (std::vector<QByteArray>{"/api/albums/7", "/api/albums/7/similar"}));
    ASSERT_TRUE(page.loaded());
    EXPECT_EQ(page.title(), "Blue");
    EXPECT_TRUE(page.hasArtist());
    // The record above sets no artist or artwork, so this id, the name and the cover key come from
    // the record's defaults.
    EXPECT_EQ(page.artistId(), 5);
    EXPECT_EQ(page.artistName(), "Artist");
    EXPECT_TRUE(page.coverUrl().endsWith("/api/artwork/cover-key?size=600"));
    EXPECT_TRUE(page.backdropUrl().endsWith("/api/artwork/cover-key?size=300"));
    EXPECT_EQ(page.quality(), "24/96");
    EXPECT_TRUE(page.hiRes());
    EXPECT_EQ(page.facts(), QString::fromUtf8("2019 · Label · 3 tracks · 45:00"));
    EXPECT_TRUE(page.showDisc());
    EXPECT_EQ(page.tracks()->count(), 3);
    EXPECT_TRUE(page.tracks()->showDisc());
    EXPECT_FALSE(page.tracks()->showAlbum());
    // Row 2 is the third track, the first one on disc 2, so it is the row that carries that disc's
    // header.
    EXPECT_EQ(page.tracks()->index(2).data(TrackRowsModel::DiscHeaderRole).toString(), "Disc 2");
    ASSERT_EQ(page.similar()->count(), 1);
    EXPECT_EQ(page.similar()->albums()[0].title, "Green");
    ASSERT_NE(page.addToPlaylist(), nullptr);
    EXPECT_EQ(page.credits()->albumId(), 7);

    // The same library version asks nothing again; a new one reloads both in place.
    page.refresh();
    actions.libraryVersionValue = 1;
    stub().on("GET", "/api/albums/7/similar", {.status = 500});
    load();
    // Two loads of two requests each. Had the refresh at the unchanged version asked anything, the
    // count would be higher.
    EXPECT_EQ(stub().requests().size(), 4u);
    EXPECT_TRUE(page.loaded());
    // A failed similar-albums call hides that row; the album stays.
    EXPECT_EQ(page.similar()->count(), 0);
}

TEST_F(AlbumPageModelTest, AFailedAlbumCallEmptiesThePageButStillAsksForSimilarAlbums) {
    answer({.id = 7}, {{.id = 1}});
    load();
    ASSERT_TRUE(page.loaded());
    stub().on("GET", "/api/albums/7", {.status = 404, .body = R"({"error":"no album"})"});
    // Without a different version, refresh would return early and load() would wait in vain for
    // its two signals.
    actions.libraryVersionValue = 2;
    load();
    EXPECT_FALSE(page.loaded());
    EXPECT_EQ(page.title(), "Album");
    EXPECT_EQ(page.tracks()->count(), 0);
    // The last request is the similar-albums one, although the album call before it failed.
    EXPECT_EQ(testing::targets(stub()).back(), "/api/albums/7/similar");
    // Nothing to act on: the controls do nothing.
    page.play();
    page.editTags();
    EXPECT_TRUE(actions.plays.empty());
    EXPECT_TRUE(actions.tagTargets.empty());
}

TEST_F(AlbumPageModelTest, ANewerLoadDropsTheLateReplyOfTheOlderOne) {
    const QByteArray old = detailJson({.id = 7, .title = "Old"}, {{.id = 1}});
    // The stub keeps this reply back until finishHeld releases it, which makes the older load's
    // answer arrive after the newer one's.
    stub().on("GET", "/api/albums/7", testing::held(old));
    page.refresh();
    // The first request must have reached the stub before the reply is swapped below; otherwise it
    // could be given the new album instead of the held one.
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    answer({.id = 7, .title = "New"}, {{.id = 2}});
    actions.libraryVersionValue = 1;
    // Both awaited signals belong to the newer load, as the older reply is still held.
    load();
    EXPECT_EQ(page.title(), "New");
    ASSERT_TRUE(testing::finishHeld(actions.link, old));
    // The old reply has now come in, and the title shows that it was not applied.
    EXPECT_EQ(page.title(), "New");
    EXPECT_EQ(stub().requests().size(), 4u);
}

TEST_F(AlbumPageModelTest, ControlsTakeTheAvailableTracksAndTheEditorsAllOfThem) {
    // Track 2 is the unavailable one: it must be missing from plays and queue additions but
    // present for the tag editor.
    answer({.id = 7, .title = "Blue"}, {{.id = 1}, {.id = 2, .available = false}, {.id = 3}});
    load();
    page.play();
    page.shuffle();
    page.playNext();
    page.addToQueue();
    page.editTags();
    page.findAlbumInfo();

    ASSERT_EQ(actions.plays.size(), 2u);
    EXPECT_EQ(ids(actions.plays[0].tracks), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(actions.plays[0].startAt, 0);
    EXPECT_EQ(ids(actions.plays[1].tracks), (std::vector<std::int64_t>{1, 3}));
    // Shuffle turns shuffle on before it plays.
    ASSERT_EQ(actions.commands.size(), 1u);
    EXPECT_EQ(actions.commands[0].command, kit::ZoneCommand(kit::zone_commands::SetShuffle{true}));
    // page.play() had already made one play. A count of 2 here would mean that shuffle's own play
    // went out before the command.
    EXPECT_EQ(actions.commands[0].playsBefore, 1u);
    ASSERT_EQ(actions.enqueues.size(), 2u);
    // The first entry comes from playNext and the second from addToQueue; they differ only in this
    // flag.
    EXPECT_TRUE(actions.enqueues[0].next);
    EXPECT_FALSE(actions.enqueues[1].next);
    EXPECT_EQ(ids(actions.enqueues[1].tracks), (std::vector<std::int64_t>{1, 3}));
    ASSERT_EQ(actions.tagTargets.size(), 1u);
    EXPECT_EQ(ids(actions.tagTargets[0]->tracks), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(actions.tagTargets[0]->id.isNull());
    ASSERT_EQ(actions.albumInfoTargets.size(), 1u);
    EXPECT_EQ(actions.albumInfoTargets[0]->id, 7);
    EXPECT_EQ(actions.albumInfoTargets[0]->title, "Blue");
    EXPECT_TRUE(actions.albumInfoTargets[0]->hasCover);

    // Two requests for the tag editor are two different requests.
    page.editTags();
    // The ids differ although the album and its tracks are the same, so a repeated request can be
    // told from the one before it.
    EXPECT_NE(actions.tagTargets[0]->id, actions.tagTargets[1]->id);
}

TEST_F(AlbumPageModelTest, WithoutArtistArtworkOrAvailableTracks) {
    answer({.id = 7, .artistId = std::nullopt, .artwork = std::nullopt},
           {{.id = 1, .available = false}, {.id = 2, .available = false}});
    load();
    EXPECT_FALSE(page.hasArtist());
    EXPECT_EQ(page.artistName(), "");
    EXPECT_EQ(page.coverUrl(), "");
    EXPECT_FALSE(page.showDisc());
    page.findAlbumInfo();
    ASSERT_EQ(actions.albumInfoTargets.size(), 1u);
    // The flag follows the album's artwork, which this record leaves out.
    EXPECT_FALSE(actions.albumInfoTargets[0]->hasCover);
    // Nothing can play: the model gets an empty list, and shuffle still goes on.
    page.shuffle();
    ASSERT_EQ(actions.plays.size(), 1u);
    EXPECT_TRUE(actions.plays[0].tracks.empty());
    EXPECT_EQ(actions.commands.size(), 1u);
}

}  // namespace
}  // namespace quillet::app
