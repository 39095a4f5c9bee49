/*
 * Exercises the throttled web clients against a scripted local service, mostly on a fake clock, so
 * that waits of many seconds are recorded instead of slept. A test scripts the replies for a path,
 * makes a call, then checks the result, the requests the fake received and the sleeps the clock
 * noted. Two tests use the real clock and real threads, since they are about spacing between
 * concurrent callers; they take real time and check lower bounds only. The text and id rules at
 * the end need no service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "server/enrichment/acoustid.hpp"
#include "server/enrichment/enrichment_fixture.hpp"
#include "server/enrichment/musicbrainz.hpp"
#include "server/enrichment/outside_ids.hpp"

namespace quillet::enrichment {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;
using testing::FakeWebServices;

// `web` comes last because its callbacks reach into `fake` and `time`, which must be built before
// it and destroyed after it.
struct MusicBrainzGet : ::testing::Test {
    FakeWebServices fake;
    FakeTime time;
    WebAccess web{[this] { return fake.urls(); }, time.clock()};
};

TEST_F(MusicBrainzGet, BusyIsTriedFourTimesWithGrowingWaitsThenGivesTheBusyText) {
    // The fifth reply would succeed, so a client that tried once too often would return an answer
    // and fail the test.
    fake.script("/mb/release", {{{"status", 503}},
                                {{"status", 503}},
                                {{"status", 503}},
                                {{"status", 503}},
                                {{"status", 200}, {"body", "{}"}}});
    auto answer = mb_get(web, "release", {{"query", "x"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "MusicBrainz is busy (rate limited); try again in a minute");
    EXPECT_EQ(fake.requests("/mb").size(), 4u);
    // Each retry wait comes on top of the gate's 1.1 s, which every attempt passes again; no
    // wait follows the fourth answer.
    const std::vector<std::chrono::nanoseconds> expected = {2s, 4s, 8s};
    // Keeps waits of 2 s or more; the gate's own waits are at most 1.1 s and drop out.
    std::vector<std::chrono::nanoseconds> retries;
    for (auto d : time.sleeps())
        if (d >= 2s) retries.push_back(d);
    EXPECT_EQ(retries, expected);
}

// The fourth attempt is the last one allowed, and its answer still counts.
TEST_F(MusicBrainzGet, BusyThreeTimesThenAnswered) {
    fake.script("/mb/release", {{{"status", 503}},
                                {{"status", 503}},
                                {{"status", 503}},
                                {{"status", 200}, {"body", R"({"releases":[]})"}}});
    auto answer = mb_get(web, "release", {});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE((*answer)["releases"].is_array());
    EXPECT_EQ(fake.requests("/mb").size(), 4u);
}

TEST_F(MusicBrainzGet, FailuresThatAreNotBusyComeBackAtOnce) {
    struct Case {
        nlohmann::json reply;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"status", 404}}, "not found on MusicBrainz"},
        {{{"status", 500}}, "MusicBrainz answered 500"},
        {{{"status", 200}, {"body", "<html>hello</html>"}},
         "MusicBrainz sent something unexpected: "},
    };
    for (const auto& c : cases) {
        // Requests are forgotten between cases so that the count below belongs to this case alone.
        fake.forget_requests();
        fake.script("/mb/release/x", nlohmann::json::array({c.reply}));
        auto answer = mb_get(web, "release/x", {});
        ASSERT_FALSE(answer);
        // Compared by its beginning, since the text for an unreadable body goes on after the
        // colon.
        EXPECT_TRUE(answer.error().starts_with(c.text)) << answer.error();
        EXPECT_EQ(fake.requests("/mb").size(), 1u) << c.text;
    }
}

// The status line came and the body broke off: the status decides as it does for whole answers.
TEST_F(MusicBrainzGet, AnswersWhoseBodyBreaksOffAreJudgedByTheirStatus) {
    fake.script("/mb/release/x", {{{"status", 200}, {"body", R"({"id":)"}, {"missing", 986}}});
    auto answer = mb_get(web, "release/x", {});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("MusicBrainz sent something unexpected: "))
        << answer.error();
    EXPECT_EQ(fake.requests("/mb").size(), 1u);

    // Two cut 503 answers are retried like whole ones, which makes three requests with the final
    // answer.
    fake.forget_requests();
    fake.script("/mb/release", {{{"status", 503}, {"body", "slow"}, {"missing", 50}},
                                {{"status", 503}, {"body", "slow"}, {"missing", 50}},
                                {{"status", 200}, {"body", R"({"releases":[]})"}}});
    auto retried = mb_get(web, "release", {});
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(fake.requests("/mb").size(), 3u);

    fake.forget_requests();
    // A cut 500 gives the plain status text, with no word about the broken body.
    fake.script("/mb/release/y", {{{"status", 500}, {"body", "x"}, {"missing", 10}}});
    EXPECT_EQ(mb_get(web, "release/y", {}).error(), "MusicBrainz answered 500");
}

TEST_F(MusicBrainzGet, SendsFmtJsonFirstWithAcceptAndUserAgent) {
    auto answer = mb_get(web, "release", {{"query", "release:(a b) AND x"}, {"limit", "8"}});
    ASSERT_TRUE(answer) << answer.error();
    const auto request = fake.requests("/mb").at(0);
    // Parameters follow `fmt=json` in the order they were passed. Spaces become %20 rather than a
    // plus sign, and the colon and parentheses are escaped too.
    EXPECT_EQ(request["query"], "fmt=json&query=release%3A%28a%20b%29%20AND%20x&limit=8");
    EXPECT_EQ(request["headers"]["Accept"], "application/json");
    // Spelled out in full, so a change of the product version or contact in web_access.cpp must be
    // made here as well.
    EXPECT_EQ(request["headers"]["User-Agent"], "Quillet/0.2.1 ( https://quillet.app/contact )");
}

// Relies on nothing listening on port 1 of the local host, so that the connection itself fails.
TEST_F(MusicBrainzGet, UnreachableServiceIsNamed) {
    WebAccess closed([] { return ServiceUrls{.musicbrainz = "http://127.0.0.1:1"}; }, time.clock());
    auto answer = mb_get(closed, "release", {});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("MusicBrainz is not reachable: ")) << answer.error();
}

// The base and the path are joined with a slash of their own, so a base ending in one yields two.
TEST_F(MusicBrainzGet, ABaseWithATrailingSlashIsNotCorrected) {
    WebAccess slash([this] { return ServiceUrls{.musicbrainz = fake.base() + "/mb/"}; },
                    time.clock());
    (void)mb_get(slash, "release", {});
    EXPECT_EQ(fake.requests("/mb").at(0)["path"], "/mb//release");
}

TEST(RateGate, SpacesStartsByTheIntervalAndNotTheFirst) {
    FakeTime time;
    const Clock clock = time.clock();
    RateGate gate(1100ms);
    gate.wait_turn(clock);
    EXPECT_TRUE(time.sleeps().empty());  // the first request never waits
    time.advance(300ms);                 // the first request took 0.3 s
    gate.wait_turn(clock);
    // 1100 ms less the 300 ms already gone leaves 800 ms: the interval runs from the previous
    // turn, not from the end of its request.
    EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::nanoseconds>{800ms}));
    // 5 s is longer than the interval, so the count of sleeps stays at one.
    time.advance(5s);  // idle: no wait
    gate.wait_turn(clock);
    EXPECT_EQ(time.sleeps().size(), 1u);
}

TEST(RateGate, ThreadsArrivingTogetherStartOneIntervalApart) {
    const Clock real = Clock::system();
    RateGate gate(50ms);
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::vector<std::thread> threads;
    // A start is read after the gate let the thread go, so a thread delayed by the machine reads it
    // late; measured from before the first turn, the n-th start is still at least n intervals on.
    const auto before = real.now();
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            gate.wait_turn(real);
            // Taken only after the gate has let the thread go; it guards the vector and plays no
            // part in the spacing.
            std::lock_guard lock(mutex);
            starts.push_back(real.now());
        });
    }
    for (auto& t : threads)
        t.join();
    // Threads may record their starts in another order than the gate released them.
    std::ranges::sort(starts);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - before, static_cast<int>(i) * 50ms) << i;
}

// The gate spaces the requests where MusicBrainz receives them: a first request whose set-up is
// slow (libcurl loading, a slow connection) does not bring the next one closer to it. The fake
// takes each arrival from the kernel's receive time; what is left between the gate and the wire
// is libcurl writing the request, well within the allowance.
TEST(MusicBrainzGate, ArrivalsAreSpacedEvenWhenTheFirstSetUpIsSlow) {
    FakeWebServices fake;
    std::atomic<int> performed{0};
    WebAccess web([&] { return fake.urls(); }, Clock::system(),
                  [&](const curl::Request& request) {
                      // Only the first request to get here is slowed, after its turn but before it
                      // is sent. Its turn is at 0 s and it goes out at about 0.6 s; the second has
                      // its turn at 1.1 s. Spacing the turns alone would leave 0.5 s between the
                      // two, so the second must be held until about 1.7 s.
                      if (performed++ == 0) std::this_thread::sleep_for(600ms);
                      return curl::perform(request);
                  });
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { EXPECT_TRUE(mb_get(web, "release", {})); });
    for (auto& t : threads)
        t.join();
    // Arrival times are in seconds, as the bound of 1.1 below shows.
    std::vector<double> arrivals;
    for (const auto& request : fake.requests("/mb"))
        arrivals.push_back(request["arrived"].get<double>());
    ASSERT_EQ(arrivals.size(), 3u);
    // The fake's list need not follow the order of arrival, and the gaps are taken between
    // neighbours.
    std::ranges::sort(arrivals);
    // The 0.02 is the allowance for writing the request, so gaps down to 1.08 s pass.
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 1.1 - 0.02) << i;
}

// Each second call sleeps once, not twice: the wait for its turn already moves the fake clock a
// full interval past the previous send, so the before-send wait finds nothing left to do.
TEST_F(MusicBrainzGet, MusicBrainzAndAcoustIdHaveGatesOfTheirOwn) {
    (void)mb_get(web, "release", {});
    (void)mb_get(web, "release", {});
    (void)acoustid_lookup(web, "key", 10, "AQAA");
    (void)acoustid_lookup(web, "key", 10, "AQAA");
    // The first lookup does not wait for MusicBrainz's gate; the second waits for its own.
    EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::nanoseconds>{1100ms, 350ms}));
}

// Syntax characters act as spaces, runs of white space shrink to one space and the ends are
// trimmed. Hence "Rock & Roll" has a single space in the middle, and text made of syntax alone
// becomes empty.
TEST(Lucene, RemovesQuerySyntaxAndFoldsWhiteSpace) {
    EXPECT_EQ(lucene("AC/DC: Live!"), "AC DC Live");
    EXPECT_EQ(lucene("Rock & Roll"), "Rock Roll");
    EXPECT_EQ(lucene(" +-&|!(){}[]^\"~*?:\\/ \t"), "");
    // U+3000, the ideographic space, counts as white space too, while accented letters stay.
    EXPECT_EQ(lucene("Sigur Rós\u3000Ágætis byrjun"), "Sigur Rós Ágætis byrjun");
    // Operator words are left as they are; only characters are removed.
    EXPECT_EQ(lucene("NOT a AND b"), "NOT a AND b");
}

TEST(OutsideIds, OnlyWellFormedIdsCount) {
    EXPECT_TRUE(is_mbid("11111111-1111-1111-1111-11111111ABCD"));
    // Dashes alone are accepted: the rule is about length and permitted characters, not about
    // where the dashes stand.
    EXPECT_TRUE(is_mbid(std::string(36, '-')));
    EXPECT_FALSE(is_mbid("11111111-1111-1111-1111-11111111111"));    // 35
    EXPECT_FALSE(is_mbid("11111111-1111-1111-1111-1111111111111"));  // 37
    // The length is right at 36, so the letter g alone, not a hexadecimal digit, makes it fail.
    EXPECT_FALSE(is_mbid("11111111-1111-1111-1111-11111111111g"));
    EXPECT_FALSE(is_mbid("../../../../admin?x=1&aaaaaaaaaaaaaaaaa"));
    EXPECT_TRUE(is_wikidata_item("Q42"));
    EXPECT_FALSE(is_wikidata_item("Q"));
    EXPECT_FALSE(is_wikidata_item("Q42/../../x"));
    EXPECT_FALSE(is_wikidata_item("P42"));
}

TEST(AcoustIdLookup, PicksTheBestRecordingAndSkipsLowScores) {
    FakeWebServices fake;
    FakeTime time;
    WebAccess web([&] { return fake.urls(); }, time.clock());
    auto found = acoustid_lookup(web, "the key", 213, "AQAB-_x");
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->recording_id, "aaaaaaaa-0000-0000-0000-000000000001");
    EXPECT_EQ((*found)->release_ids.size(), 2u);  // repeats kept
    const auto request = fake.requests("/acoustid/lookup").at(0);
    EXPECT_EQ(request["method"], "POST");
    // The key's space is escaped, while the dash and underscore of the fingerprint pass unchanged.
    EXPECT_EQ(request["body"],
              "client=the%20key&duration=213&fingerprint=AQAB-_x&meta=recordings%20releaseids&"
              "format=json");

    struct Case {
        std::string body;
        std::string error;
    };
    // A refused key is recognised by "invalid API key" and also by a message about the missing
    // "client" parameter, which comes without a code. Other messages are passed on after
    // "AcoustID: ", and an error without a message gets a fixed text.
    const std::vector<Case> refusals = {
        {R"({"status":"error","error":{"code":4,"message":"invalid API key"}})",
         "the AcoustID key was refused; check it in Settings"},
        {R"({"status":"error","error":{"message":"missing required parameter \"client\""}})",
         "the AcoustID key was refused; check it in Settings"},
        {R"({"status":"error","error":{"message":"rate limit"}})", "AcoustID: rate limit"},
        {R"({"status":"error"})", "AcoustID: unknown error"},
    };
    for (const auto& r : refusals) {
        // Status 400 does not hide the reason: the error text is taken from the body.
        fake.script("/acoustid/lookup", {{{"status", 400}, {"body", r.body}}});
        auto refused = acoustid_lookup(web, "k", 1, "f");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), r.error);
    }

    // An answer whose body breaks off cannot be read: unexpected, not unreachable.
    fake.script("/acoustid/lookup",
                {{{"status", 200}, {"body", R"({"status":"ok",)"}, {"missing", 986}}});
    auto cut = acoustid_lookup(web, "k", 1, "f");
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("AcoustID sent something unexpected: ")) << cut.error();
}

}  // namespace
}  // namespace quillet::enrichment
