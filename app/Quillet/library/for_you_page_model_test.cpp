/*
 * Runs ForYouPageModel against a stub HTTP server and checks its footer, the requests sent and the
 * plays and commands recorded by FakeLibraryActions. A test registers a feed reply built by
 * section() and page(), starts a load with refresh() or loadMore(), and calls settle() before it
 * reads the result. The reply must be registered before the load that needs it, as one route
 * serves all pages. After the first refresh, another one loads only once libraryVersionValue has
 * changed.
 */
#include "app/Quillet/library/for_you_page_model.hpp"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/page_test_records.hpp"
#include "app/QuilletKit/link/server_address.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;
using Footer = ForYouPageModel::Footer;

// A section of `kind` with mixes (one per entry, with those track ids) and albums.
QByteArray section(const QByteArray& id, const QByteArray& kind,
                   const std::vector<std::vector<testing::TrackRecord>>& mixes,
                   const std::vector<testing::AlbumRecord>& albums = {}) {
    // The text starts as an opening bracket, so a size above 1 means that a mix is already in it
    // and a comma is due.
    QByteArray mixList = "[";
    for (std::size_t m = 0; m < mixes.size(); ++m)
        mixList += QByteArray(mixList.size() > 1 ? "," : "") + R"({"id":"mix)" +
                   QByteArray::number(m) +
                   R"(","title":"Mix","subtitle":"S","artwork":["k1"],"tracks":)" +
                   testing::trackRecords(mixes[m]) + "}";
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":"Title )" + id +
           R"(","reason":"Because","albums":)" + testing::albumRecords(albums) + R"(,"mixes":)" +
           mixList + "]}";
}

// Without `next` the reply carries a null nextPage, which ends the feed.
kit::testing::StubReply page(const std::vector<QByteArray>& sections, std::optional<int> next) {
    QByteArray list;
    for (const auto& s : sections)
        list += QByteArray(list.isEmpty() ? "" : ",") + s;
    return testing::ok(R"({"sections":[)" + list + R"(],"nextPage":)" +
                       (next ? QByteArray::number(*next) : QByteArray("null")) + "}");
}

// The language is read at run time, so the expected target follows the setting of the machine that
// runs the test.
QByteArray target(int page) {
    return "/api/feed?page=" + QByteArray::number(page) +
           "&lang=" + kit::preferredContentLanguage().toUtf8();
}

class ForYouPageModelTest : public ::testing::Test {
  protected:
    // Call it after the load was started, as it returns at once when nothing is loading. A failed
    // ASSERT leaves only this function, and the test itself runs on.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !model.feed()->loading(); }));
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }

    // Declared before the model, which keeps a reference to it: members are destroyed in reverse
    // order, so the model goes first.
    testing::FakeLibraryActions actions;
    ForYouPageModel model{actions};
};

TEST_F(ForYouPageModelTest, PagesInAsTheUserScrollsAndEndsAfterTheLastPage) {
    // Before anything is loaded the footer is the loading row.
    EXPECT_EQ(model.footer(), Footer::LoadingMore);
    stub().on("GET", "/api/feed", page({section("a", "mixes", {})}, 1));
    // The footer row may come into view before the page starts the feed: page 0 is asked for
    // once, by the start.
    model.loadMore();
    EXPECT_FALSE(model.feed()->loading());
    model.refresh();
    // Page 0 is still under way, so this adds no request; the targets compared below hold page 0
    // once.
    model.loadMore();
    settle();
    EXPECT_EQ(model.feed()->rowCount(), 1);
    EXPECT_EQ(model.footer(), Footer::LoadingMore);

    stub().on("GET", "/api/feed", page({section("b", "albums", {}, {{.id = 3}})}, 2));
    model.loadMore();
    settle();
    stub().on("GET", "/api/feed", page({section("c", "albums", {})}, std::nullopt));
    model.loadMore();
    settle();
    EXPECT_EQ(model.feed()->rowCount(), 3);
    EXPECT_EQ(model.footer(), Footer::End);
    // The last nextPage was null and the library version is unchanged, so neither call sends a
    // request.
    model.loadMore();
    model.refresh();
    EXPECT_FALSE(model.feed()->loading());
    EXPECT_EQ(testing::targets(stub()), (std::vector<QByteArray>{target(0), target(1), target(2)}));

    // The album section's albums, as album rows.
    const auto* albums = qobject_cast<AlbumListModel*>(model.albumsOf(1));
    ASSERT_NE(albums, nullptr);
    ASSERT_EQ(albums->count(), 1);
    EXPECT_EQ(albums->albums()[0].id, 3);
    // The list is kept by section id, so a second call returns the same object.
    EXPECT_EQ(model.albumsOf(1), albums);
    EXPECT_EQ(model.albumsOf(7), nullptr);

    // A library change empties the page and loads page 0 again.
    stub().on("GET", "/api/feed", page({section("z", "mixes", {})}, std::nullopt));
    actions.libraryVersionValue = 1;
    // The feed's reset schedules the lists made by albumsOf for deletion, so `albums` must not be
    // used from here on.
    model.refresh();
    // The old rows go within refresh() itself, before the reply is waited for.
    EXPECT_EQ(model.feed()->rowCount(), 0);
    settle();
    EXPECT_EQ(model.feed()->rowCount(), 1);
    EXPECT_EQ(testing::targets(stub()).back(), target(0));
}

TEST_F(ForYouPageModelTest, FooterForAnEmptyFeedAFailedFirstPageAndAFailedLaterPage) {
    stub().on("GET", "/api/feed", page({}, std::nullopt));
    model.refresh();
    settle();
    EXPECT_EQ(model.footer(), Footer::Nothing);

    // The first page fails; a library change tries again.
    stub().on("GET", "/api/feed", {.status = 502});
    actions.libraryVersionValue = 1;
    model.refresh();
    settle();
    EXPECT_EQ(model.footer(), Footer::Failed);
    stub().on("GET", "/api/feed", page({section("a", "mixes", {})}, 1));
    actions.libraryVersionValue = 2;
    model.refresh();
    settle();
    EXPECT_EQ(model.footer(), Footer::LoadingMore);

    // A later page fails: the end text under what was loaded, and no more requests.
    stub().on("GET", "/api/feed", {.status = 502});
    // The last reply named 1 as the next page, so this load asks for page 1 and gets the 502.
    model.loadMore();
    settle();
    EXPECT_EQ(model.footer(), Footer::End);
    const auto sent = stub().requests().size();
    model.loadMore();
    EXPECT_EQ(stub().requests().size(), sent);
    // The four are the empty feed, the failed first page, page 0 loaded again and the failed page
    // 1.
    EXPECT_EQ(sent, 4u);
}

TEST_F(ForYouPageModelTest, MixesPlayWholeAndShuffleTurnsShuffleOnFirst) {
    stub().on(
        "GET", "/api/feed",
        page({section("a", "mixes", {{{.id = 1}, {.id = 2, .available = false}}})}, std::nullopt));
    model.refresh();
    settle();
    const auto mixes = model.feed()->index(0).data(ui::FeedLoader::MixesRole).toList();
    ASSERT_EQ(mixes.size(), 1);
    const auto card = mixes[0].toMap();
    EXPECT_TRUE(card.value("shuffleOffered").toBool());
    const auto urls = card.value("artworkUrls").toList();
    ASSERT_EQ(urls.size(), 1);
    // The size of 300 comes from the artwork resolver that the model gives to the feed.
    EXPECT_TRUE(urls[0].toUrl().toString().endsWith("/api/artwork/k1?size=300"));

    model.feed()->playMix(0, 0);
    EXPECT_TRUE(actions.commands.empty());
    ASSERT_EQ(actions.plays.size(), 1u);
    // Every track of the mix, the unavailable one included.
    ASSERT_EQ(actions.plays[0].tracks.size(), 2u);
    EXPECT_EQ(actions.plays[0].startAt, 0);

    model.feed()->shuffleMix(0, 0);
    ASSERT_EQ(actions.commands.size(), 1u);
    EXPECT_EQ(actions.commands[0].command, kit::ZoneCommand(kit::zone_commands::SetShuffle{true}));
    // The one play before it is that of playMix; a shuffle command sent after its own play would
    // record 2.
    EXPECT_EQ(actions.commands[0].playsBefore, 1u);
    ASSERT_EQ(actions.plays.size(), 2u);
    EXPECT_EQ(actions.plays[1].tracks.size(), 2u);
}

}  // namespace
}  // namespace quillet::app
