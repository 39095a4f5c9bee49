/*
 * Drives a FeedLoader against a local stub HTTP server and checks the sections, paging state and
 * signals that result. The helpers write feed pages as JSON text; a test registers one as the
 * reply to GET /api/feed, and load() then asks for a page and waits until its outcome is applied.
 * A reply must be registered before the request it is meant for, and a later one for the same path
 * takes the place of the earlier. The session gets manual timers, so a test brings on a time-out
 * by advancing them.
 */
#include "app/QuilletUI/feed_loader.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/server_address.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::ui {
namespace {

using namespace std::chrono_literals;
using kit::QuilletServer;
using kit::RestSession;
using kit::RestSessionOptions;
using kit::testing::ManualTimers;
using kit::testing::StubHttpServer;
using kit::testing::StubReply;
using kit::testing::waitUntil;

// The JSON text is cut open around the id, the one value that differs between tracks, so a test
// can recognise a track by its id alone.
std::string track(int id) {
    return R"({"addedAt":1,"artist":"A","artists":[],"available":true,"durationMs":1000,)"
           R"("favorite":false,"fileName":"a.flac","folder":"","format":{"bitsPerSample":16,)"
           R"("channels":2,"codec":"flac","md5":"00","sampleRate":44100,"totalSamples":44100},)"
           R"("genres":[],"id":)" +
           std::to_string(id) +
           R"(,"metadataDamaged":false,"replayGain":{},"size":10,"tagsIncomplete":false,)"
           R"("title":"T"})";
}

// A section of mixes; `mixTracks` gives one mix per entry, with those track ids.
std::string section(const std::string& id, const std::vector<std::vector<int>>& mixTracks = {}) {
    // Mix ids count from mix0 within the section: {{1, 2}, {3, 4, 5}} gives mix0 with tracks 1 and
    // 2, and mix1 with tracks 3, 4 and 5.
    std::string mixes;
    for (std::size_t m = 0; m < mixTracks.size(); ++m) {
        std::string tracks;
        for (int trackId : mixTracks[m])
            tracks += (tracks.empty() ? "" : ",") + track(trackId);
        // The separator is made a std::string first because two string literals cannot be joined
        // with +. It is empty before the first mix, so the list never starts with a comma.
        mixes += std::string(mixes.empty() ? "" : ",") + R"({"id":"mix)" + std::to_string(m) +
                 R"(","title":"Mix","subtitle":"S","artwork":["k1"],"tracks":[)" + tracks + "]}";
    }
    return R"({"id":")" + id + R"(","kind":"mixes","title":"Title )" + id +
           R"(","reason":"Because","albums":[],"mixes":[)" + mixes + "]}";
}

StubReply page(const std::vector<std::string>& sections, std::optional<int> next) {
    std::string list;
    for (const auto& s : sections)
        list += (list.empty() ? "" : ",") + s;
    // An absent `next` becomes JSON null, which marks the last page; a number is the page that the
    // loader asks for after this one.
    const std::string nextText = next ? std::to_string(*next) : "null";
    return {.body = QByteArray::fromStdString(R"({"sections":[)" + list + R"(],"nextPage":)" +
                                              nextText + "}")};
}

// The section ids in row order, so that one comparison covers the order, the count and any
// repeats.
std::vector<std::string> ids(const FeedLoader& loader) {
    std::vector<std::string> out;
    for (const auto& s : loader.sections())
        out.push_back(s.id);
    return out;
}

// Each test gets a new fixture, so each starts with a fresh loader and an empty request log. The
// order of the fields matters: the session is built from the timers, and the server from the
// stub's address and the session. The loader comes last and is therefore destroyed first, while
// the others still exist.
class FeedLoaderTest : public ::testing::Test {
  protected:
    // The whole request target is compared, query included. The language comes from the same
    // function as the app's preference instead of being written out, so the tests are not tied to
    // one language.
    QByteArray target(int page) const {
        return "/api/feed?page=" + QByteArray::number(page) +
               "&lang=" + kit::preferredContentLanguage().toUtf8();
    }
    // Lists the targets of the requests that reached the stub, in order. Comparing the whole list
    // also proves that a call which should ask nothing sent nothing.
    std::vector<QByteArray> targets() const {
        std::vector<QByteArray> out;
        for (const auto& request : stub.requests())
            out.push_back(request.target);
        return out;
    }
    // Starts the next page and waits until its outcome is applied.
    void load() {
        loader.loadMore(server);
        // The loader must report loading as soon as loadMore returns. Without this check, a call
        // that started no request would pass the wait below at once.
        ASSERT_TRUE(loader.loading());
        ASSERT_TRUE(waitUntil([this] { return !loader.loading(); }));
    }

    StubHttpServer stub;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<RestSession> session =
        std::make_shared<RestSession>(RestSessionOptions{10s, timers});
    std::optional<QuilletServer> server = QuilletServer(stub.baseURL(), session);
    FeedLoader loader;
};

TEST_F(FeedLoaderTest, StartsIdleAtPageZeroAndAResetThereNotifiesNobody) {
    EXPECT_TRUE(loader.sections().empty());
    EXPECT_EQ(loader.nextPage(), 0);
    EXPECT_FALSE(loader.loading());
    EXPECT_FALSE(loader.failed());
    // The spies are attached before the reset, since a spy records only what is emitted after it
    // was made.
    QSignalSpy next(&loader, &FeedLoader::nextPageChanged);
    QSignalSpy loading(&loader, &FeedLoader::loadingChanged);
    QSignalSpy failed(&loader, &FeedLoader::failedChanged);
    QSignalSpy modelReset(&loader, &FeedLoader::modelReset);
    loader.reset();
    // Counts cannot be negative, so a sum of zero means that none of the four signals was emitted.
    EXPECT_EQ(next.count() + loading.count() + failed.count() + modelReset.count(), 0);
}

TEST_F(FeedLoaderTest, PagesMergeInArrivalOrderWithoutRepeatedSections) {
    stub.on("GET", "/api/feed", page({section("a"), section("b")}, 1));
    // The arguments of rowsInserted are the parent, the first row and the last row, so [1] and [2]
    // below are the ends of the inserted range.
    QSignalSpy inserted(&loader, &FeedLoader::rowsInserted);
    // A second call while the first request runs asks nothing more.
    loader.loadMore(server);
    loader.loadMore(server);
    ASSERT_TRUE(waitUntil([this] { return !loader.loading(); }));
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loader.nextPage(), 1);
    EXPECT_FALSE(loader.failed());
    // Two sections arrive as one insertion of rows 0 to 1, not as two insertions of one row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(loader.index(1).data(FeedLoader::TitleRole).toString(), "Title b");
    EXPECT_EQ(loader.index(1).data(FeedLoader::ReasonRole).toString(), "Because");
    EXPECT_EQ(loader.index(1).data(FeedLoader::KindRole).toString(), "mixes");

    // A later page that repeats "b": only the new sections are appended, in one change.
    stub.on("GET", "/api/feed", page({section("c"), section("b"), section("d")}, 2));
    load();
    // "b" stays at row 1, where the first page put it, although the new page lists it between "c"
    // and "d".
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(loader.index(1).data(FeedLoader::TitleRole).toString(), "Title b");
    ASSERT_EQ(inserted.count(), 2);
    // With two rows already there, "c" and "d" take rows 2 and 3. They form one range even though
    // the repeated section separated them in the reply.
    EXPECT_EQ(inserted[1][1].toInt(), 2);
    EXPECT_EQ(inserted[1][2].toInt(), 3);
    EXPECT_EQ(loader.nextPage(), 2);

    // The last page has no next page: the feed has ended and asks nothing more.
    stub.on("GET", "/api/feed", page({section("e")}, std::nullopt));
    load();
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(loader.nextPage().has_value());
    EXPECT_FALSE(loader.failed());
    // With no next page, loadMore returns without starting a request, so loading stays false.
    loader.loadMore(server);
    EXPECT_FALSE(loader.loading());
    // Five calls of loadMore led to three requests: the second call came while page 0 was loading,
    // and the fifth after the feed had ended.
    EXPECT_EQ(targets(), (std::vector<QByteArray>{target(0), target(1), target(2)}));
}

// A missing server is not a failure: page 0 stays the next page, so a later call with a server can
// still load it.
TEST_F(FeedLoaderTest, NoServerAsksNothing) {
    loader.loadMore(std::nullopt);
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(loader.nextPage(), 0);
    // A page without sections and without a next page: an empty, ended feed.
    stub.on("GET", "/api/feed", page({}, std::nullopt));
    load();
    EXPECT_TRUE(loader.sections().empty());
    // The end of the feed shows in the absent next page alone; an empty page does not set
    // failed().
    EXPECT_FALSE(loader.nextPage().has_value());
    EXPECT_FALSE(loader.failed());
    // The single entry belongs to load(); the call without a server left no request behind.
    EXPECT_EQ(targets(), (std::vector<QByteArray>{target(0)}));
}

// One reply that the loader must treat as a failure. The name serves both as the suffix of the
// test's name and as the printed form of the parameter.
struct FailureCase {
    const char* name;
    StubReply reply;
};

// GoogleTest finds this through the namespace of its argument, so it must stay in the namespace of
// FailureCase. Without it, the parameter would be printed as raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class FeedLoaderFailureTest : public FeedLoaderTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FeedLoaderFailureTest, AFailedPageEndsThePagingUntilAReset) {
    stub.on("GET", "/api/feed", GetParam().reply);
    load();
    EXPECT_TRUE(loader.sections().empty());
    EXPECT_TRUE(loader.failed());
    // A failure and the normal end both leave no next page; failed() is what tells them apart.
    EXPECT_FALSE(loader.nextPage().has_value());
    loader.loadMore(server);
    EXPECT_FALSE(loader.loading());

    // The reset clears the failure and goes back to page 0, which makes loadMore work again.
    loader.reset();
    EXPECT_FALSE(loader.failed());
    EXPECT_EQ(loader.nextPage(), 0);
    stub.on("GET", "/api/feed", page({section("a")}, 1));
    load();
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(loader.failed());

    // A failure on a later page keeps what is shown and also ends the paging.
    stub.on("GET", "/api/feed", GetParam().reply);
    load();
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(loader.failed());
    EXPECT_FALSE(loader.nextPage().has_value());
    // Page 0 appears twice, for the failed request and the one after the reset, followed by the
    // failed page 1. The call made between the failure and the reset is not in the list.
    EXPECT_EQ(targets(), (std::vector<QByteArray>{target(0), target(0), target(1)}));
}

// The replies fail at three stages: an error status, a body that breaks off in the middle of the
// JSON, and valid JSON whose section has a number as its id. GoogleTest builds test names from
// these names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Replies, FeedLoaderFailureTest,
    ::testing::Values(FailureCase{"ErrorReply",
                                  {.status = 500, .body = R"({"error":"feed broke"})"}},
                      FailureCase{"NotJson", {.body = "{\"sections\":"}},
                      FailureCase{"WrongShape", {.body = R"({"sections":[{"id":1}]})"}}),
    [](const auto& test) { return test.param.name; });

TEST_F(FeedLoaderTest, AnUnreachableServerFails) {
    // Listening without naming a port lets the system pick a free one. Closing it again leaves an
    // address where a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close(), because serverPort() returns 0 once the server no longer listens.
    const quint16 port = closed.serverPort();
    closed.close();
    const std::optional<QuilletServer> gone =
        QuilletServer(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), session);
    // load() always uses the fixture's server, so the request and the wait are written out here.
    loader.loadMore(gone);
    ASSERT_TRUE(waitUntil([this] { return !loader.loading(); }));
    EXPECT_TRUE(loader.failed());
    EXPECT_FALSE(loader.nextPage().has_value());
}

TEST_F(FeedLoaderTest, AResetDropsTheReplyOfTheRequestUnderWay) {
    // Neither request gets a reply, so both stay open until the timers move. The witness runs on
    // the same session, and its callback shows when the time-outs have been delivered; the
    // abandoned feed request has no visible sign of its own.
    stub.on("GET", "/api/feed", {.silent = true});
    stub.on("GET", "/api/witness", {.silent = true});
    loader.loadMore(server);
    std::optional<kit::RestResult> witness;
    server->raw("GET", "api/witness", {}, std::nullopt, 60s,
                [&](kit::RestResult result) { witness = std::move(result); });
    // Both requests must have reached the stub before the reset; otherwise the test might not
    // cover a request that is really under way.
    ASSERT_TRUE(waitUntil([this] { return stub.requests().size() == 2; }));

    // The reset abandons the request: page 0 is asked for again at once.
    loader.reset();
    EXPECT_FALSE(loader.loading());
    stub.on("GET", "/api/feed", page({section("new")}, 1));
    load();
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"new"}));

    // The abandoned request now fails (time-out); its outcome must not end the fresh feed.
    timers->advance(2min);
    ASSERT_TRUE(waitUntil([&] { return witness.has_value(); }));
    // Handles events still queued after the witness's callback, so that a late outcome of the old
    // feed request would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loader.failed());
    EXPECT_EQ(loader.nextPage(), 1);
    EXPECT_EQ(ids(loader), (std::vector<std::string>{"new"}));
    EXPECT_FALSE(loader.loading());
}

TEST_F(FeedLoaderTest, MixCardsPlayAndShuffleThroughThePagesCallbacks) {
    stub.on("GET", "/api/feed", page({section("s", {{1, 2}, {3, 4, 5}})}, std::nullopt));
    load();
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> calls;
    // Makes a callback that notes its label, the mix id and the track ids, such as "play:mix1"
    // with 3, 4, 5. The label is captured by value because the callback outlives the call that
    // made it.
    const auto record = [&](const char* what) {
        return [&calls, what](const kit::schemas::Mix& mix) {
            std::vector<std::int64_t> trackIds;
            for (const auto& t : mix.tracks)
                trackIds.push_back(t.id);
            calls.emplace_back(what + (":" + mix.id), trackIds);
        };
    };

    // Without a shuffle, the cards offer none and a shuffle request does nothing.
    loader.setMixPlayback({.play = record("play")});
    auto mixes = loader.index(0).data(FeedLoader::MixesRole).toList();
    ASSERT_EQ(mixes.size(), 2);
    EXPECT_FALSE(mixes[1].toMap().value("shuffleOffered").toBool());
    EXPECT_EQ(mixes[1].toMap().value("trackCount").toInt(), 3);
    loader.shuffleMix(0, 1);
    EXPECT_TRUE(calls.empty());

    // Attached after the first setMixPlayback, so it counts the second alone. The one section row
    // gives one change, which tells views to read shuffleOffered again.
    QSignalSpy changed(&loader, &FeedLoader::dataChanged);
    loader.setMixPlayback({.play = record("play"), .shuffle = record("shuffle")});
    EXPECT_EQ(changed.count(), 1);
    mixes = loader.index(0).data(FeedLoader::MixesRole).toList();
    EXPECT_TRUE(mixes[0].toMap().value("shuffleOffered").toBool());
    // The arguments are the section's row and the mix's index within it, so (0, 1) is mix1.
    loader.playMix(0, 1);
    loader.shuffleMix(0, 0);
    // These three must be ignored: section 0 has mixes 0 and 1 only, there is no section 1, and a
    // row may be negative.
    loader.playMix(0, 2);
    loader.playMix(1, 0);
    loader.playMix(-1, 0);
    using Calls = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;
    EXPECT_EQ(calls, (Calls{{"play:mix1", {3, 4, 5}}, {"shuffle:mix0", {1, 2}}}));
}

TEST_F(FeedLoaderTest, MixCardsResolveArtworkThroughThePage) {
    stub.on("GET", "/api/feed", page({section("s", {{1}})}, std::nullopt));
    load();
    // The mix has the artwork key "k1", but without a resolver the card gets an empty list of
    // addresses.
    EXPECT_TRUE(loader.index(0)
                    .data(FeedLoader::MixesRole)
                    .toList()[0]
                    .toMap()
                    .value("artworkUrls")
                    .toList()
                    .isEmpty());
    loader.setArtworkResolver([this](const std::string& key) {
        return server->artworkURL(QString::fromStdString(key), 300);
    });
    // The role is read again after the resolver is set; the addresses appear without loading the
    // feed again.
    const auto urls =
        loader.index(0).data(FeedLoader::MixesRole).toList()[0].toMap().value("artworkUrls");
    ASSERT_EQ(urls.toList().size(), 1);
    EXPECT_EQ(urls.toList()[0].toUrl(), server->artworkURL(QString("k1"), 300));
}

}  // namespace
}  // namespace quillet::ui
