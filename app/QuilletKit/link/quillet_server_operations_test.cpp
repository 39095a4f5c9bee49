/*
 * Runs the REST facade against a local stub HTTP server and checks both what its operations put on
 * the wire and what they make of the replies. Operations are asynchronous: a test starts a call,
 * lets waitUntil run the event loop until the completion has stored its result, and only then
 * reads it. The fixture joins the stub, hand-driven timers and a server whose session uses those
 * timers, so time limits are read off the timers instead of being waited for. Tables drive the
 * request and limit checks, while the other tests set up stub replies first and then follow them
 * through decoding, settings, probing and the dropping of superseded answers.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <functional>

#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::kit {
namespace {

using namespace std::chrono_literals;
using testing::ManualTimers;
using testing::StubHttpServer;
using testing::StubReply;
using testing::waitUntil;
namespace zc = zone_commands;

// A completion that only notes that it ran, whatever the outcome.
template <class T>
Completion<T> noted(int& done) {
    // The counter is captured by reference, so it has to outlive the request. An error counts as
    // much as a value, so a request check can go on even when the stub's reply does not decode
    // into T.
    return [&done](std::expected<T, LinkError>) { ++done; };
}

// Members are built in the order they are declared: the server reads the stub's address and takes
// the timers, so both must come before it.
class OperationsTest : public ::testing::Test {
  protected:
    StubHttpServer stub;
    // Shared with the session, so that a test can look at the delays the session has started.
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    // The 10 s is the connect limit, the first delay a request runs on unless it is a POST without
    // a body.
    QuilletServer server{stub.baseURL(),
                         std::make_shared<RestSession>(RestSessionOptions{10s, timers})};
};

// Pins the wire format of the operations, one table row per call. Some pairs of rows differ in one
// argument to show its effect: the flag of setFavorite and of albumCredits changes the HTTP
// method, and artistAbout adds refresh=true only when asked to.
TEST_F(OperationsTest, EachOperationSendsItsMethodPathQueryAndBody) {
    ListQuery filtered;
    filtered.sort = "year";
    filtered.descending = true;
    // The second name holds a comma itself. The comma between the names and the one inside the
    // name both arrive as %2C, and the space as %20, giving Rock%2CJazz%2C%20Modal.
    filtered.genres = {"Rock", "Jazz, Modal"};
    TagEditFields edit;
    edit.year = 2001;
    // An empty title is a value, not an unset field: it is sent as "title":"", while the fields
    // left alone do not appear in the JSON.
    edit.title = "";

    const struct {
        // Starts the operation and hands it the counter that its completion raises.
        std::function<void(int&)> call;
        const char* method;
        const char* target;
        const char* body;  // nullptr: no body and no Content-Type
    } cases[] = {
        {[&](int& d) { server.info(noted<schemas::ServerInfo>(d)); }, "GET", "/api/info", nullptr},
        {[&](int& d) { server.albums(ListQuery{}, noted<schemas::AlbumPage>(d)); }, "GET",
         "/api/albums?offset=0&limit=200", nullptr},
        {[&](int& d) { server.tracks(filtered, noted<schemas::TrackPage>(d)); }, "GET",
         "/api/tracks?offset=0&limit=200&sort=year&order=desc&genre=Rock%2CJazz%2C%20Modal",
         nullptr},
        {[&](int& d) { server.artists(ListQuery{}, noted<schemas::ArtistPage>(d)); }, "GET",
         "/api/artists?offset=0&limit=200", nullptr},
        {[&](int& d) { server.album(12, noted<schemas::AlbumDetail>(d)); }, "GET", "/api/albums/12",
         nullptr},
        {[&](int& d) { server.similarAlbums(12, noted<std::vector<schemas::Album>>(d)); }, "GET",
         "/api/albums/12/similar", nullptr},
        {[&](int& d) { server.feed(0, "zh-Hant", noted<schemas::FeedPage>(d)); }, "GET",
         "/api/feed?page=0&lang=zh-Hant", nullptr},
        {[&](int& d) {
             server.recommendations("en", noted<std::vector<schemas::RecommendationSection>>(d));
         },
         "GET", "/api/recommendations?lang=en", nullptr},
        {[&](int& d) { server.artist(3, noted<schemas::ArtistDetail>(d)); }, "GET",
         "/api/artists/3", nullptr},
        {[&](int& d) { server.track(-4, noted<schemas::Track>(d)); }, "GET", "/api/tracks/-4",
         nullptr},
        {[&](int& d) { server.genres(noted<std::vector<schemas::Genre>>(d)); }, "GET",
         "/api/genres", nullptr},
        {[&](int& d) { server.search("AC/DC & C++", 50, noted<schemas::SearchResult>(d)); }, "GET",
         "/api/search?q=AC%2FDC%20%26%20C%2B%2B&limit=50", nullptr},
        {[&](int& d) { server.facets(noted<schemas::Facets>(d)); }, "GET", "/api/focus/facets",
         nullptr},
        {[&](int& d) {
             server.smart(SmartList::mostPlayed, noted<std::vector<schemas::Track>>(d));
         },
         "GET", "/api/smart/most-played", nullptr},
        {[&](int& d) {
             // The list's name becomes a hyphenated path segment, here recently-played.
             server.smart(SmartList::recentlyPlayed, noted<std::vector<schemas::Track>>(d));
         },
         "GET", "/api/smart/recently-played", nullptr},
        {[&](int& d) {
             server.smart(SmartList::recentlyAdded, noted<std::vector<schemas::Track>>(d));
         },
         "GET", "/api/smart/recently-added", nullptr},
        {[&](int& d) { server.playlists(noted<std::vector<schemas::Playlist>>(d)); }, "GET",
         "/api/playlists", nullptr},
        {[&](int& d) { server.playlist(8, noted<schemas::PlaylistDetail>(d)); }, "GET",
         "/api/playlists/8", nullptr},
        {[&](int& d) { server.createPlaylist("Mix", {}, noted<schemas::PlaylistDetail>(d)); },
         "POST", "/api/playlists", R"({"name":"Mix","trackIds":[]})"},
        {[&](int& d) { server.renamePlaylist(8, "New", noted<schemas::PlaylistDetail>(d)); }, "PUT",
         "/api/playlists/8", R"({"name":"New"})"},
        {[&](int& d) {
             server.setPlaylistTracks(8, {3, 1}, noted<schemas::PlaylistDetail>(d));
         },
         "PUT", "/api/playlists/8", R"({"trackIds":[3,1]})"},
        {[&](int& d) { server.addToPlaylist(8, {5}, noted<schemas::PlaylistDetail>(d)); }, "POST",
         "/api/playlists/8/tracks", R"({"trackIds":[5]})"},
        {[&](int& d) { server.deletePlaylist(8, noted<void>(d)); }, "DELETE", "/api/playlists/8",
         nullptr},
        {[&](int& d) { server.setFavorite(5, true, noted<void>(d)); }, "PUT", "/api/favorites/5",
         nullptr},
        {[&](int& d) { server.setFavorite(5, false, noted<void>(d)); }, "DELETE",
         "/api/favorites/5", nullptr},
        {[&](int& d) { server.zones(noted<std::vector<schemas::ZoneState>>(d)); }, "GET",
         "/api/zones", nullptr},
        {[&](int& d) { server.queue("mac-a/b c", noted<schemas::Queue>(d)); }, "GET",
         "/api/zones/mac-a%2Fb%20c/queue", nullptr},
        {[&](int& d) {
             // The zone id contains a colon and a slash. Both are percent-encoded, so the id stays
             // a single path segment and cannot split the address.
             server.command("upnp:uuid/1", zc::SetRepeat{RepeatMode::all},
                            noted<schemas::ZoneState>(d));
         },
         "POST", "/api/zones/upnp%3Auuid%2F1/command", R"({"command":"setRepeat","repeat":"all"})"},
        {[&](int& d) {
             // Without a cover the coverBase64 key is left out altogether. The first flag is
             // removeCover and the second dryRun, as the two editTags rows show together.
             server.editTags({1, 2}, edit, std::nullopt, false, true,
                             noted<schemas::TagEditResult>(d));
         },
         "POST", "/api/tags/edit",
         R"({"dryRun":true,"edit":{"title":"","year":2001},"removeCover":false,"trackIds":[1,2]})"},
        {[&](int& d) {
             // Base64 turns three bytes into four characters: ff d8 ff splits into the six-bit
             // values 63, 61, 35 and 63, which are written "/9j/". An edit with no fields set is
             // still sent, as an empty object.
             server.editTags({1}, TagEditFields{}, QByteArray("\xff\xd8\xff"), true, false,
                             noted<schemas::TagEditResult>(d));
         },
         "POST", "/api/tags/edit",
         R"({"coverBase64":"/9j/","dryRun":false,"edit":{},"removeCover":true,"trackIds":[1]})"},
        {[&](int& d) { server.undoTagEdit(5, noted<schemas::Track>(d)); }, "POST",
         "/api/tracks/5/tags/undo", "{}"},
        {[&](int& d) { server.matchAlbum(12, noted<schemas::AlbumMatchResult>(d)); }, "GET",
         "/api/albums/12/match", nullptr},
        {[&](int& d) {
             // With no field list given, the body has no "fields" key.
             server.enrichAlbum(12, "rel-1", true, false, std::nullopt, true,
                                noted<schemas::TagEditResult>(d));
         },
         "POST", "/api/albums/12/enrich",
         R"({"cover":true,"dryRun":true,"onlyMissing":false,"releaseId":"rel-1"})"},
        {[&](int& d) {
             // An empty list differs from no list: it is sent as "fields":[].
             server.enrichAlbum(12, "rel-1", false, true, std::vector<std::string>{}, false,
                                noted<schemas::TagEditResult>(d));
         },
         "POST", "/api/albums/12/enrich",
         R"({"cover":false,"dryRun":false,"fields":[],"onlyMissing":true,"releaseId":"rel-1"})"},
        {[&](int& d) { server.albumCredits(12, false, noted<schemas::AlbumCredits>(d)); }, "GET",
         "/api/albums/12/credits", nullptr},
        {[&](int& d) { server.albumCredits(12, true, noted<schemas::AlbumCredits>(d)); }, "POST",
         "/api/albums/12/credits", nullptr},
        {[&](int& d) { server.artistAbout(3, "en", false, noted<schemas::ArtistAbout>(d)); }, "GET",
         "/api/artists/3/about?lang=en", nullptr},
        {[&](int& d) { server.artistAbout(3, "zh-Hant", true, noted<schemas::ArtistAbout>(d)); },
         "GET", "/api/artists/3/about?lang=zh-Hant&refresh=true", nullptr},
        {[&](int& d) { server.setting("acoustidKey", noted<std::optional<std::string>>(d)); },
         "GET", "/api/settings", nullptr},
        {[&](int& d) { server.setSetting("acoustidKey", "k-1", noted<void>(d)); }, "PUT",
         "/api/settings", R"({"acoustidKey":"k-1"})"},
        {[&](int& d) { server.setSetting("acoustidKey", std::nullopt, noted<void>(d)); }, "PUT",
         "/api/settings", R"({"acoustidKey":null})"},
        {[&](int& d) { server.rescan(false, noted<void>(d)); }, "POST",
         "/api/library/rescan?full=false", nullptr},
        {[&](int& d) { server.rescan(true, noted<void>(d)); }, "POST",
         "/api/library/rescan?full=true", nullptr},
    };
    for (const auto& c : cases) {
        // The stub keeps the requests of earlier rows, so each row is measured against the count
        // before its call.
        const size_t before = stub.requests().size();
        int done = 0;
        c.call(done);
        // Exactly one completion is expected. The assertion ends the test on failure, since the
        // checks below need the request to have been made.
        ASSERT_TRUE(waitUntil([&] { return done == 1; })) << c.target;
        // One call must cause one request; a repeated or additional one would show here. It also
        // makes back() below the request of this row.
        ASSERT_EQ(stub.requests().size(), before + 1) << c.target;
        const auto& request = stub.requests().back();
        EXPECT_EQ(request.method, c.method) << c.target;
        EXPECT_EQ(request.target, c.target);
        // Without a body there must be no Content-Type either, so the two are checked together.
        if (c.body == nullptr) {
            EXPECT_TRUE(request.body.isEmpty()) << c.target;
            EXPECT_FALSE(request.headers.contains("content-type")) << c.target;
        } else {
            // Compared byte for byte, so the order of the keys counts as well: the expected texts
            // list them alphabetically.
            EXPECT_EQ(request.body, c.body) << c.target;
            EXPECT_EQ(request.headers.value("content-type"), "application/json") << c.target;
        }
    }
}

// Checks the inactivity limit an operation passes to the session without waiting for it: the limit
// becomes the delay of a running timer as soon as the request has gone out.
TEST_F(OperationsTest, LongOperationsGetTheirOwnInactivityLimits) {
    // A silent stub never answers, so the request stays open. A finished request would stop its
    // timer and leave no delay to read.
    stub.onAny(StubReply{.silent = true});
    const struct {
        std::function<void()> call;
        // The delay expected once sending has replaced the 10 s connect limit.
        std::chrono::milliseconds limit;
    } cases[] = {
        {[&] { server.matchAlbum(1, [](auto) {}); }, 180s},
        {[&] { server.enrichAlbum(1, "r", false, false, std::nullopt, true, [](auto) {}); }, 600s},
        {[&] { server.albumCredits(1, false, [](auto) {}); }, 120s},
        {[&] { server.artistAbout(1, "en", false, [](auto) {}); }, 120s},
        {[&] { server.feed(1, "en", [](auto) {}); }, 60s},
        {[&] { server.album(1, [](auto) {}); }, 60s},
    };
    for (const auto& c : cases) {
        QuilletServer fresh(stub.baseURL(),
                            std::make_shared<RestSession>(RestSessionOptions{10s, timers}));
        // The table's lambdas reach the server through the fixture, so assigning here sends the
        // next call through the new session. The stub and the timers stay the same.
        server = fresh;
        const size_t before = stub.requests().size();
        c.call();
        // Both conditions are needed because the delay changes on the way: for matchAlbum it
        // starts at 10 s and turns into 180 s when the session hears that the request was sent.
        // Looking only once, right after the call, would find the connect limit.
        ASSERT_TRUE(waitUntil([&] {
            const auto delays = timers->runningDelays();
            return stub.requests().size() == before + 1 && !delays.empty() &&
                   delays.back() == c.limit;
        })) << c.limit.count();
    }
}

// Three replies, three outcomes: a complete record, a success whose body does not fit the type,
// and an HTTP error that never reaches the decoder.
TEST_F(OperationsTest, RepliesDecodeIntoRecordsOrFailAsAWhole) {
    // The key "x" is not expected to disturb the decoding: unknown keys are ignored.
    stub.on("GET", "/api/genres",
            StubReply{200, R"([{"albumCount":2,"id":1,"name":"Jazz","trackCount":9,"x":0}])"});
    stub.on("GET", "/api/tracks/1", StubReply{200, R"({"id":1,"title":"no other keys"})"});
    stub.on("GET", "/api/albums/404", StubReply{404, R"({"error":"album not found"})"});

    // The outer optional tells whether the completion has run, the expected inside it how the
    // request ended.
    std::optional<std::expected<std::vector<schemas::Genre>, LinkError>> genres;
    server.genres([&](auto result) { genres = std::move(result); });
    std::optional<std::expected<schemas::Track, LinkError>> track;
    server.track(1, [&](auto result) { track = std::move(result); });
    std::optional<std::expected<schemas::AlbumDetail, LinkError>> album;
    server.album(404, [&](auto result) { album = std::move(result); });
    // The three requests are under way together and may finish in any order, so the wait is for
    // all of them.
    ASSERT_TRUE(waitUntil([&] { return genres && track && album; }));

    ASSERT_TRUE(genres->has_value());
    ASSERT_EQ((*genres)->size(), 1u);
    EXPECT_EQ((*genres)->front().name, "Jazz");
    // A record with keys missing is not delivered half filled. The caller gets a decoding error
    // instead, and its message names a missing key.
    ASSERT_FALSE(track->has_value());
    EXPECT_EQ(track->error().kind, LinkError::Kind::decoding);
    EXPECT_NE(track->error().message.indexOf("addedAt"), -1)
        << track->error().message.toStdString();
    ASSERT_FALSE(album->has_value());
    // The text comes from the "error" key of the reply, put after the status.
    EXPECT_EQ(album->error().description(), "Server error 404: album not found");
}

// One settings reply holds values of several JSON types. Numbers, booleans, null, lists and absent
// keys all count as a successful answer without text, not as errors.
TEST_F(OperationsTest, SettingIsTheTextOfAStringValueOnly) {
    stub.on(
        "GET", "/api/settings",
        StubReply{200, R"({"acoustidKey":"abc","count":3,"flag":true,"none":null,"list":[1]})"});
    for (const auto& [key, expected] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"acoustidKey", "abc"},
             {"count", std::nullopt},
             {"flag", std::nullopt},
             {"none", std::nullopt},
             {"list", std::nullopt},
             {"missing", std::nullopt}}) {
        // From the outside in: whether the completion has run, whether the request succeeded, and
        // whether the setting has a text.
        std::optional<std::expected<std::optional<std::string>, LinkError>> value;
        server.setting(key, [&](auto result) { value = std::move(result); });
        ASSERT_TRUE(waitUntil([&] { return value.has_value(); }));
        ASSERT_TRUE(value->has_value()) << key;
        // The two stars pass the first two layers, which leaves the optional text to compare.
        EXPECT_EQ(**value, expected) << key;
    }
}

// A probe's result is an optional with no error in it, so a reply that does not decode and a
// server that is not there look the same to the caller: no info.
TEST_F(OperationsTest, ProbeNeverFails) {
    // Valid JSON with status 200, yet not a ServerInfo object, so the failure arises in decoding
    // and not in the transport.
    stub.on("GET", "/api/info", StubReply{200, "null"});
    std::optional<std::optional<schemas::ServerInfo>> nullReply;
    server.probe(2s, [&](auto info) { nullReply = std::move(info); });
    ASSERT_TRUE(waitUntil([&] { return nullReply.has_value(); }));
    EXPECT_FALSE(nullReply->has_value());

    // Port 0 lets the system pick a free port. It is read while the socket is still listening, and
    // closing the socket then leaves an address where a connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    std::optional<std::optional<schemas::ServerInfo>> stopped;
    // A session of its own with default options, so it runs on the event loop's timers.
    const QuilletServer gone(url, std::make_shared<RestSession>());
    gone.probe(2s, [&](auto info) { stopped = std::move(info); });
    ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }));
    EXPECT_FALSE(stopped->has_value());
}

// Two searches typed one after the other: the first answer comes back last and is dropped.
TEST_F(OperationsTest, LateReplyOfASupersededRequestIsDropped) {
    const QByteArray empty = R"({"albums":[],"artists":[],"tracks":[]})";
    // The reply announces the full length but carries no body yet, so the first search stays
    // unfinished until sendHeld delivers the rest.
    stub.on("GET", "/api/search", StubReply{.body = "", .announcedLength = empty.size()});
    LatestRequest latest;
    std::vector<std::string> shown;
    const auto show = [&](const std::string& label) {
        // The label is copied because the callback runs after this function has returned; the list
        // is captured by reference and belongs to the test.
        return latest.track<schemas::SearchResult>([&shown, label](auto result) {
            if (result) shown.push_back(label);
        });
    };
    server.search("be", 50, show("be"));
    // The first request must have reached the stub before its reply is replaced below. Otherwise
    // "be" could get the immediate answer and finish first.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    stub.on("GET", "/api/search", StubReply{200, empty});
    // Tracking "bea" makes it the latest request, so from here on the callback of "be" is no
    // longer let through.
    server.search("bea", 50, show("bea"));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    stub.sendHeld(empty);  // the first reply completes only now
    // The condition is never true, so this just runs the event loop for 200 ms and gives a wrongly
    // delivered "be" time to appear.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(shown, std::vector<std::string>{"bea"});

    latest.supersede();
    // A plain completion does not pass through the tracker, so superseding leaves it alone and
    // "untracked" becomes the second entry.
    server.search("bear", 50, [&](auto) { shown.push_back("untracked"); });
    std::optional<bool> dropped;
    server.search("bears", 50, latest.track<schemas::SearchResult>([&](auto) { dropped = false; }));
    // Supersedes "bears" without a newer request taking its place. Its callback would set the
    // flag, so the flag must stay empty.
    latest.supersede();
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    // The untracked reply may come in before the one for "bears", so the loop runs a little longer
    // before the check.
    waitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(dropped.has_value());
}

}  // namespace
}  // namespace quillet::kit
