// The whole app in this process with the real server of this build on a library with one artist of
// hundreds of albums, under an X server whose drawing is done as on a desktop: the artist page
// makes the cards in view only, and what it takes of the app's memory is little and goes back when
// the page goes.
#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>

#include "app/Quillet/library/artist_page_model.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_memory_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/Quillet/shell/silent_albums_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::itemsNamed;
using testing::waitUntil;

constexpr int kAlbums = 410;

// The albums of "Many Albums" on the artist page, opened from the albums page, then the page
// left. Memory is compared after the app has drawn the same page before and after, with what
// the first drawing of any page takes for good (fonts, the scene graph's caches) already taken.
TEST(LiveLargeLibrary, AnArtistOfHundredsOfAlbumsMakesTheCardsInViewAndGivesItsMemoryBack) {
    testing::LiveApp app;
    // "Many Albums", of `kAlbums` albums of one short track each.
    testing::addSilentAlbums(app.musicFolder(),
                             {.albumArtist = "Many Albums", .album = "Album", .albums = kAlbums});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.settle());

    const qint64 artistId = testing::artistNamed(app, "Many Albums");
    ASSERT_GE(artistId, 0);

    // Once through, so that what any first drawing takes is taken.
    app.main().openArtist(artistId);
    ASSERT_TRUE(app.settle());
    app.main().goBack();
    ASSERT_TRUE(app.settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double before = testing::memoryMiB("VmRSS");

    app.main().openArtist(artistId);
    auto* page = qobject_cast<ArtistPageModel*>(app.main().routePage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->albums()->count() == kAlbums; }, 60s));
    ASSERT_TRUE(app.settle());
    std::vector<QQuickItem*> routes = app.visibleItems("routePage");
    ASSERT_EQ(routes.size(), 1u);
    std::vector<QQuickItem*> cards;
    itemsNamed(routes.front(), "cardButton", cards);
    EXPECT_GT(cards.size(), 0u);
    EXPECT_LT(cards.size(), 60u) << "cards made for " << kAlbums << " albums";
    const double open = testing::memoryMiB("VmRSS");

    // The queue column hidden and shown again: the grid lays its cards out anew.
    app.main().setShowQueue(!app.main().showQueue());
    ASSERT_TRUE(app.settle());
    app.main().setShowQueue(!app.main().showQueue());
    ASSERT_TRUE(app.settle());
    const double relaid = testing::memoryMiB("VmRSS");

    app.main().goBack();
    ASSERT_TRUE(app.settle());
    waitUntil([] { return false; }, 2s);
    // What the page let go, deleted as the app's event loop does (this test waits in loops of its
    // own, where Qt leaves objects deleted later alone).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double after = testing::memoryMiB("VmRSS");
    std::printf(
        "memory: %.0f MiB before the artist page, %.0f open, %.0f after the queue, "
        "%.0f after leaving it\n",
        before, open, relaid, after);
    EXPECT_LT(open - before, 150);
    EXPECT_LT(relaid - before, 150);
    EXPECT_LT(after - before, 50);
}

}  // namespace
}  // namespace quillet::app
