/*
 * Checks the album list model against a stub server and a fake library that records the calls it
 * receives. The first tests look at roles, resets and menu entries without any request. The later
 * ones trigger card actions, wait until the fake has recorded the outcome, and then compare track
 * ids and the requests sent.
 */
#include "app/Quillet/library/album_list_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>
#include <chrono>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/library_json_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using testing::AlbumFields;
using Sent = ui::testing::SentRequests;

// Albums are decoded from JSON rather than filled in by hand, so the fields a test leaves out take
// the values albumJson gives them.
kit::schemas::Album album(const AlbumFields& fields) {
    return kit::decode_json<kit::schemas::Album>(testing::albumJson(fields).toStdString()).value();
}

std::vector<std::int64_t> ids(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<std::int64_t> out;
    for (const auto& track : tracks)
        out.push_back(track.id);
    return out;
}

class AlbumListModelTest : public ::testing::Test {
  protected:
    // A row past the end gives an invalid index, for which data() returns an invalid variant.
    QVariant role(int row, AlbumListModel::Role role) const {
        return albums.data(albums.index(row), role);
    }

    // Declared before the model, which keeps a reference to it; members are destroyed in reverse
    // order, so the library outlives the model.
    testing::FakeLibraryActions library;
    AlbumListModel albums{library};
};

TEST_F(AlbumListModelTest, CardsShowTitleArtistCoverAndQuality) {
    albums.setAlbums({album({.id = 1, .title = "Kind", .artistName = "Miles", .artwork = "k1"}),
                      album({.id = 2, .title = "Loose", .artistId = std::nullopt})});
    ASSERT_EQ(albums.count(), 2);
    const QHash<int, QByteArray> names = albums.roleNames();
    EXPECT_EQ(names.value(AlbumListModel::ArtworkUrlRole), "artworkUrl");

    EXPECT_EQ(role(0, AlbumListModel::AlbumIdRole), qint64(1));
    EXPECT_EQ(role(0, AlbumListModel::TitleRole), "Kind");
    EXPECT_EQ(role(0, AlbumListModel::ArtistNameRole), "Miles");
    // The first album sets no artist id, so the 7 is the one albumJson fills in.
    EXPECT_EQ(role(0, AlbumListModel::ArtistIdRole), qint64(7));
    EXPECT_EQ(role(0, AlbumListModel::ArtworkUrlRole).toUrl(),
              library.link.server.artworkURL(QStringLiteral("k1"), 300));
    EXPECT_TRUE(role(0, AlbumListModel::HasArtworkRole).toBool());

    EXPECT_EQ(role(1, AlbumListModel::ArtistNameRole), "Unknown Artist");
    EXPECT_EQ(role(1, AlbumListModel::ArtistIdRole), qint64(-1));
    EXPECT_TRUE(role(1, AlbumListModel::ArtworkUrlRole).toUrl().isEmpty());
    EXPECT_FALSE(role(1, AlbumListModel::HasArtworkRole).toBool());
    // Only rows 0 and 1 exist, so this read is out of range.
    EXPECT_FALSE(role(2, AlbumListModel::TitleRole).isValid());
}

// Each limit is tried alone: 24 bits at 44100 and 16 bits at 96000 both count, while 16 bits at
// exactly 48000 does not.
TEST_F(AlbumListModelTest, HighResolutionMeansMoreThan16BitsOrAbove48kHz) {
    struct Case {
        std::int64_t bits, rate;
        const char* text;
        bool hiRes;
    };
    const std::vector<Case> cases{{16, 44100, "16/44.1", false},
                                  {16, 48000, "16/48", false},
                                  {24, 44100, "24/44.1", true},
                                  {16, 96000, "16/96", true}};
    std::vector<kit::schemas::Album> list;
    for (std::size_t i = 0; i < cases.size(); ++i)
        list.push_back(
            album({.id = std::int64_t(i + 1), .bits = cases[i].bits, .rate = cases[i].rate}));
    albums.setAlbums(list);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Names the failing case by its expected text, since the checks share the same lines.
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(role(int(i), AlbumListModel::QualityRole), cases[i].text);
        EXPECT_EQ(role(int(i), AlbumListModel::HiResRole), cases[i].hiRes);
    }
}

TEST_F(AlbumListModelTest, AnEqualListKeepsTheCards) {
    const std::vector<kit::schemas::Album> list{album({.id = 1}), album({.id = 2})};
    albums.setAlbums(list);
    // The spies are attached after the first fill, so they count only what the later calls cause.
    QSignalSpy resets(&albums, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&albums, &AlbumListModel::countChanged);
    albums.setAlbums(list);
    EXPECT_EQ(resets.size(), 0);
    // The same albums in another order make a different list: the model resets once, but the count
    // stays at two and countChanged is not sent.
    albums.setAlbums({album({.id = 2}), album({.id = 1})});
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(counts.size(), 0);
    EXPECT_EQ(role(0, AlbumListModel::AlbumIdRole), qint64(2));
}

TEST_F(AlbumListModelTest, TheMenuOffersTheCardActionsInOrder) {
    const QVariantList entries = albums.menuEntries();
    ASSERT_EQ(entries.size(), 6);
    // The empty pair stands for the separator, whose map has neither text nor action; missing keys
    // read as empty strings.
    const std::vector<std::pair<QString, QString>> expected{
        {"Play", "play"}, {"Play Next", "playNext"},        {"Add to Queue", "addToQueue"},
        {"", ""},         {"Edit Album Tags…", "editTags"}, {"Find Album Info…", "findInfo"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QVariantMap entry = entries[qsizetype(i)].toMap();
        EXPECT_EQ(entry.value("text").toString(), expected[i].first);
        EXPECT_EQ(entry.value("action").toString(), expected[i].second);
        EXPECT_EQ(entry.value("separator").toBool(), i == 3);
    }
}

TEST_F(AlbumListModelTest, PlayAndQueueTakeTheAvailableTracksAndTagsTakeThemAll) {
    // Tracks 52 and 54 are unavailable, so playing and queueing should see 51 and 53 while the tag
    // editor gets all four.
    library.link.stub.on(
        "GET", "/api/albums/5",
        StubReply{200, testing::albumDetailJson(5, {51, 52, 53, 54}, {true, false, true, false})});
    albums.setAlbums({album({.id = 5, .title = "Five", .artwork = "c5"})});

    albums.trigger("play", 5);
    ASSERT_TRUE(waitUntil([&] { return library.plays.size() == 1; }, 30s));
    EXPECT_EQ(ids(library.plays[0].tracks), (std::vector<std::int64_t>{51, 53}));
    EXPECT_EQ(library.plays[0].startAt, 0);

    albums.trigger("playNext", 5);
    // Waits for the first queueing before starting the second. The fetches are independent, and
    // without the wait the two records could arrive in either order and the indexes below would
    // not be reliable.
    ASSERT_TRUE(waitUntil([&] { return library.enqueues.size() == 1; }, 30s));
    albums.trigger("addToQueue", 5);
    ASSERT_TRUE(waitUntil([&] { return library.enqueues.size() == 2; }, 30s));
    EXPECT_EQ(ids(library.enqueues[0].tracks), (std::vector<std::int64_t>{51, 53}));
    EXPECT_TRUE(library.enqueues[0].next);
    EXPECT_EQ(ids(library.enqueues[1].tracks), (std::vector<std::int64_t>{51, 53}));
    EXPECT_FALSE(library.enqueues[1].next);

    albums.trigger("editTags", 5);
    ASSERT_TRUE(waitUntil([&] { return library.tagTargets.size() == 1; }, 30s));
    ASSERT_TRUE(library.tagTargets[0].has_value());
    EXPECT_EQ(ids(library.tagTargets[0]->tracks), (std::vector<std::int64_t>{51, 52, 53, 54}));
    // A default-constructed target already carries an id, which the editor action leaves
    // untouched.
    EXPECT_FALSE(library.tagTargets[0]->id.isNull());

    // Every action fetched the album anew.
    EXPECT_EQ(library.link.sent(), (Sent(4, {"GET", "/api/albums/5"})));

    // Album information needs no server call.
    albums.trigger("findInfo", 5);
    // Checked without waiting, because findAlbumInfo sets its target before it returns.
    ASSERT_EQ(library.albumInfoTargets.size(), 1u);
    EXPECT_EQ(library.albumInfoTargets[0]->id, 5);
    EXPECT_EQ(library.albumInfoTargets[0]->title, "Five");
    EXPECT_TRUE(library.albumInfoTargets[0]->hasCover);
    // Still the four earlier requests: play, two queueings and the tag editor.
    EXPECT_EQ(library.link.sent().size(), 4u);
}

// Album 6 answers with two unavailable tracks and album 8 with a 404. Both lead to calls with
// empty track lists instead of no call, except that the tag editor still receives 61 and 62.
TEST_F(AlbumListModelTest, UnavailableOrUnfetchableTracksGiveEmptyListsExceptForTheTagEditor) {
    library.link.stub.on("GET", "/api/albums/6",
                         StubReply{200, testing::albumDetailJson(6, {61, 62}, {false, false})});
    library.link.stub.on("GET", "/api/albums/8", StubReply{404, R"({"error":"not found"})"});
    albums.setAlbums({album({.id = 6}), album({.id = 8})});

    albums.play(6);
    albums.enqueue(6, false);
    albums.editTags(6);
    ASSERT_TRUE(waitUntil([&] { return library.tagTargets.size() == 1; }, 30s));
    // The three actions may finish in any order, so the tag target's arrival says nothing about
    // the other two.
    ASSERT_TRUE(
        waitUntil([&] { return library.plays.size() == 1 && library.enqueues.size() == 1; }, 30s));
    EXPECT_TRUE(library.plays[0].tracks.empty());
    EXPECT_TRUE(library.enqueues[0].tracks.empty());
    EXPECT_EQ(ids(library.tagTargets[0]->tracks), (std::vector<std::int64_t>{61, 62}));

    albums.play(8);
    albums.editTags(8);
    // A failed fetch still reaches both actions, which is why these counts can grow to two.
    ASSERT_TRUE(waitUntil(
        [&] { return library.plays.size() == 2 && library.tagTargets.size() == 2; }, 30s));
    EXPECT_TRUE(library.plays[1].tracks.empty());
    EXPECT_TRUE(library.tagTargets[1]->tracks.empty());

    // Without an artwork key there is no cover to keep.
    albums.findAlbumInfo(8);
    ASSERT_EQ(library.albumInfoTargets.size(), 1u);
    EXPECT_FALSE(library.albumInfoTargets[0]->hasCover);
    // The failed fetches of album 8 raised no alert.
    EXPECT_TRUE(library.alerts.empty());
}

TEST_F(AlbumListModelTest, AlbumsNotInTheListAndActionsAfterTheListWentAreIgnored) {
    library.link.stub.on("GET", "/api/albums/5",
                         StubReply{200, testing::albumDetailJson(5, {51}, {true})});
    albums.setAlbums({album({.id = 5})});
    // Id 9 is not in the list, and "dance" is not an action name even though album 5 is; neither
    // may cause a request.
    albums.trigger("play", 9);
    albums.trigger("dance", 5);
    albums.findAlbumInfo(9);
    EXPECT_TRUE(library.link.sent().empty());
    EXPECT_TRUE(library.albumInfoTargets.empty());

    {
        // This model is destroyed at the end of the block while its request is unanswered, which
        // expires the token its callback checks.
        AlbumListModel gone{library};
        gone.setAlbums({album({.id = 5})});
        gone.play(5);
    }
    albums.play(5);
    // Two requests are expected, one from each model, but only the surviving model may turn its
    // answer into a play.
    ASSERT_TRUE(
        waitUntil([&] { return library.link.sent().size() == 2 && !library.plays.empty(); }, 30s));
    // The condition is never true, so this simply lets 200 ms pass, time for a late answer to the
    // destroyed model to show up as a second play.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(library.plays.size(), 1u);
}

}  // namespace
}  // namespace quillet::app
