// The enrichment routes' handlers over a real catalogue and real FLAC files, the web services
// faked on 127.0.0.1 and a clock that does not wait; a subscription to the hub's broadcasts
// stands in for the WebSocket clients.
#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/api/enrichment_handlers.hpp"
#include "server/enrichment/enrichment_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/zones/hub.hpp"
#include "server/zones/message_queue.hpp"

namespace quillet::api {
namespace {

using scanner::testing::query;
using scanner::testing::query_integer;

// The match test expects this id from the fakes, the credits test stores it on the album, and the
// faked release path is built from it.
constexpr const char* release_id = "11111111-1111-1111-1111-111111111111";

// GoogleTest builds a fresh fixture for each test, so the catalogue, the fakes' request log and
// the heard broadcasts don't carry over from one test to the next.
class EnrichmentHandlers : public ::testing::Test {
  protected:
    // The order matters: the FLAC files must exist before the scan reads them, and the hub is
    // created from the library that the state already holds. Removing the AcoustID key first keeps
    // a key set on the developer's machine out of the results.
    void SetUp() override {
        ::unsetenv("QUILLET_ACOUSTID_KEY");
        enrichment::testing::write_first_light(music.music);
        music.scan();
        state.library = music.catalogue.library;
        state.hub = zones::Hub::create(state.library);
        // The addresses are passed as a function that asks the fake, and the clock comes from the
        // fake time, so retries and pauses don't slow the tests down.
        state.web =
            std::make_shared<enrichment::WebAccess>([this] { return fake.urls(); }, time.clock());
        // The callback reads the queue through the member, which is set only once subscribe has
        // returned, so it has to run after that. It pops until something other than a message text
        // comes out, so one call may add several texts to the list.
        broadcasts = state.hub->channel().subscribe([this] {
            for (auto item = broadcasts->pop(); std::holds_alternative<zones::MessageText>(item);
                 item = broadcasts->pop()) {
                heard.push_back(*std::get<zones::MessageText>(item));
            }
        });
    }

    // Fills in by hand what routing would supply: the path value and its name stand at the same
    // index. The JSON content type is set only when there is a body, so a request without one
    // carries no headers.
    static http::Request request(std::string method, std::string id, std::string query = {},
                                 std::string body = {}) {
        http::Request r;
        r.method = std::move(method);
        r.path_params = {std::move(id)};
        r.path_names = {"id"};
        r.query = std::move(query);
        if (!body.empty()) {
            r.headers = {{"Content-Type", "application/json"}};
            r.body = std::move(body);
        }
        return r;
    }
    // Looked up by title so that no test depends on the ids a scan hands out; it is text because
    // it goes into the path.
    std::string album() {
        return std::to_string(
            query_integer(music.library(), "SELECT id FROM albums WHERE title = 'First Light'"));
    }
    std::string alpha() {
        return std::to_string(
            query_integer(music.library(), "SELECT id FROM artists WHERE name = 'Alpha'"));
    }
    // Parsing throws on a body that isn't JSON, and at() throws when there is no "error" key, so a
    // reply of the wrong shape fails the test.
    static std::string error_of(const http::Reply& reply) {
        return nlohmann::json::parse(reply.body).at("error").get<std::string>();
    }

    scanner::testing::MusicLibrary music;
    enrichment::testing::FakeWebServices fake;
    enrichment::testing::FakeTime time;
    AppState state;
    std::shared_ptr<zones::MessageQueue> broadcasts;
    std::vector<std::string> heard;
};

TEST_F(EnrichmentHandlers, FailureStatusesAndTextsPerRoute) {
    struct Case {
        http::Reply (*handler)(const AppState&, const http::Request&);
        http::Request request;
        unsigned status;
        std::string error;
    };
    // The same unknown album answers 502 on the match and enrich routes but 404 on the credits
    // routes. The third row uses a real album, so the malformed release id is what gets refused.
    const std::vector<Case> cases = {
        {match_album, request("GET", "999"), 502, "album not found"},
        {enrich_album,
         request("POST", "999", {}, R"({"releaseId":"11111111-1111-1111-1111-111111111111"})"), 502,
         "album not found"},
        {enrich_album, request("POST", album(), {}, R"({"releaseId":"nope"})"), 502,
         "not a MusicBrainz release id"},
        {album_credits, request("GET", "999"), 404, "album not found"},
        {refresh_album_credits, request("POST", "999"), 404, "album not found"},
        {artist_about, request("GET", "999"), 404, "artist not found"},
    };
    for (const auto& c : cases) {
        const auto reply = c.handler(state, c.request);
        EXPECT_EQ(reply.status, c.status) << c.error;
        EXPECT_EQ(error_of(reply), c.error);
    }
    // An id that isn't a number and a refresh value that isn't a boolean are both refused with
    // 400, whereas a well-formed JSON body without releaseId gets 422.
    EXPECT_EQ(match_album(state, request("GET", "x1")).status, 400u);
    EXPECT_EQ(artist_about(state, request("GET", alpha(), "refresh=maybe")).status, 400u);
    const auto no_id = enrich_album(state, request("POST", album(), {}, R"({"dryRun":true})"));
    EXPECT_EQ(no_id.status, 422u);
    // None of the failures above may cost a web request or tell clients that the library changed.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(heard.empty());
}

TEST_F(EnrichmentHandlers, MatchAnswersCandidatesWithNotes) {
    const auto reply = match_album(state, request("GET", album()));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const auto body = nlohmann::json::parse(reply.body);
    EXPECT_EQ(body["candidates"][0]["id"], release_id);
    EXPECT_EQ(body["notes"].size(), 1u);
}

TEST_F(EnrichmentHandlers, EnrichBroadcastsOnlyAfterAWriteThatChangedATrack) {
    const std::string dry = R"({"releaseId":"11111111-1111-1111-1111-111111111111","dryRun":true})";
    const std::string real = R"({"releaseId":"11111111-1111-1111-1111-111111111111"})";
    // The dry run must succeed and still stay silent, so the broadcast below can only come from
    // the real write.
    auto reply = enrich_album(state, request("POST", album(), {}, dry));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    EXPECT_TRUE(heard.empty());
    reply = enrich_album(state, request("POST", album(), {}, real));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(nlohmann::json::parse(reply.body)["results"][0]["status"], "changed");
    // Comparing the whole list also proves that the write sent exactly one message.
    EXPECT_EQ(heard, std::vector<std::string>{R"({"type":"library.changed"})"});
    // The same release again changes nothing: no broadcast.
    reply = enrich_album(state, request("POST", album(), {}, real));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(EnrichmentHandlers, CreditsAnswerTheBusySentenceAfterTheRetries) {
    // With a release id stored on the album, the credits lookup goes straight to the release path
    // that is scripted below.
    ASSERT_TRUE(music.library().set_album_release_id(std::stoll(album()), release_id));
    const std::string path = std::string("/mb/release/") + release_id;
    // Four 503 answers cover the first try and three retries, hence the four requests counted
    // below. The script is then used up, and the next credits call succeeds.
    fake.script(path,
                nlohmann::json::array(
                    {{{"status", 503}}, {{"status", 503}}, {{"status", 503}}, {{"status", 503}}}));
    const auto reply = album_credits(state, request("GET", album()));
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(error_of(reply), "MusicBrainz is busy (rate limited); try again in a minute");
    EXPECT_EQ(fake.requests(path).size(), 4u);

    ASSERT_EQ(album_credits(state, request("GET", album())).status, 200u);
    // Counted after the first success, so the checks below measure only what the later calls add:
    // none for a repeated read, one for a refresh.
    const std::size_t lookups = fake.requests(path).size();
    ASSERT_EQ(album_credits(state, request("GET", album())).status, 200u);
    EXPECT_EQ(fake.requests(path).size(), lookups);  // served from the catalogue
    ASSERT_EQ(refresh_album_credits(state, request("POST", album())).status, 200u);
    EXPECT_EQ(fake.requests(path).size(), lookups + 1);
}

TEST_F(EnrichmentHandlers, AboutLanguageDefaultsToTraditionalChinese) {
    // A missing lang gives zh-Hant, but one that is present and empty gives en; zh-Hans is
    // answered under the zh-Hant key.
    const struct {
        std::string query;
        std::string key;
    } cases[] = {{"", "zh-Hant"}, {"lang=en", "en"}, {"lang=zh-Hans", "zh-Hant"}, {"lang=", "en"}};
    for (const auto& c : cases) {
        const auto reply = artist_about(state, request("GET", alpha(), c.query + "&refresh=true"));
        ASSERT_EQ(reply.status, 200u) << reply.body;
        EXPECT_EQ(nlohmann::json::parse(reply.body)["bioLang"], c.key) << c.query;
    }
}

}  // namespace
}  // namespace quillet::api
