/*
 * Tests the HTTP session through the facade's raw call, which returns undecoded bytes or an error.
 * A stub server records requests and plays prepared replies, while manual timers let a test move
 * time forward by minutes at once. Tests start a call, run the event loop until its completion has
 * stored a result, and then compare; the timeout tests also alternate between advancing the timers
 * and letting the loop deliver network events.
 */
#include "app/QuilletKit/link/rest_session.hpp"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <cmath>
#include <optional>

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

// Holds the outcome of one call. The completion points back to this object, so it must neither
// move nor go out of scope while the request can still finish.
struct RawCall {
    std::optional<RestResult> result;
    RestCompletion completion() {
        return [this](RestResult r) { result = std::move(r); };
    }
    const RestResult& wait() {
        // EXPECT is used because ASSERT only works in functions that return void.
        EXPECT_TRUE(waitUntil([this] { return result.has_value(); }));
        return *result;
    }
};

// The timers are shared with the session, whose connect limit is 10 s. They move only when a test
// advances them, so no limit runs out by itself.
class RestSessionTest : public ::testing::Test {
  protected:
    StubHttpServer stub;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    QuilletServer server{stub.baseURL(),
                         std::make_shared<RestSession>(RestSessionOptions{10s, timers})};
};

TEST_F(RestSessionTest, SendsMethodPathQueryAndJsonBodyOnlyWhenGiven) {
    RawCall get;
    server.raw("GET", "api/search", {{"q", "a+b c"}, {"limit", "50"}}, std::nullopt, 60s,
               get.completion());
    // Each call is awaited before the next starts, which fixes the order of the recorded requests
    // checked below.
    ASSERT_TRUE(get.wait().has_value());
    RawCall post;
    // An empty object is still a body: it is sent as "{}" with its Content-Type, unlike an absent
    // one.
    server.raw("POST", "api/tracks/5/tags/undo", {}, JsonValue(JsonValue::Object{}), 60s,
               post.completion());
    ASSERT_TRUE(post.wait().has_value());
    RawCall del;
    server.raw("DELETE", "api/playlists/3", {}, std::nullopt, 60s, del.completion());
    ASSERT_TRUE(del.wait().has_value());

    const auto& requests = stub.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/search?q=a%2Bb%20c&limit=50");
    EXPECT_FALSE(requests[0].headers.contains("content-type"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/tracks/5/tags/undo");
    EXPECT_EQ(requests[1].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_FALSE(requests[2].headers.contains("content-type"));
}

// The server's own text is used only when the body is a JSON object whose "error" is a string. An
// empty body, plain text, a number as the error or an array falls back to the reason phrase of the
// status.
TEST_F(RestSessionTest, RepliesOutsideSuccessBecomeServerErrors) {
    const struct {
        int status;
        QByteArray body;
        QByteArray contentType;
        const char* description;
    } cases[] = {
        {404, R"({"error":"artist not found"})", "application/json",
         "Server error 404: artist not found"},
        {409, R"({"error":"cannot undo: file metadata changed"})", "application/json",
         "Server error 409: cannot undo: file metadata changed"},
        {500, "", "", "Server error 500: Internal Server Error"},
        {500, "cannot open file: gone", "text/plain", "Server error 500: Internal Server Error"},
        {502, R"({"error":5})", "application/json", "Server error 502: Bad Gateway"},
        {400, R"(["error"])", "application/json", "Server error 400: Bad Request"},
    };
    for (const auto& c : cases) {
        // Each row sets a new reply for the same path before making its call.
        stub.on("GET", "/api/x", StubReply{c.status, c.body, c.contentType});
        RawCall call;
        server.raw("GET", "api/x", {}, std::nullopt, 60s, call.completion());
        const RestResult& result = call.wait();
        ASSERT_FALSE(result.has_value()) << c.status;
        EXPECT_EQ(result.error().kind, LinkError::Kind::http);
        EXPECT_EQ(result.error().status, c.status);
        EXPECT_EQ(result.error().description().toStdString(), c.description);
    }
}

TEST_F(RestSessionTest, SuccessBodiesComeBackAsSent) {
    // 204 and 202 count as success just as 200 does, and an empty body is a valid result.
    stub.on("DELETE", "/api/playlists/1", StubReply{204, "", ""});
    stub.on("POST", "/api/library/rescan", StubReply{202, "queued", "text/plain"});
    RawCall empty;
    server.raw("DELETE", "api/playlists/1", {}, std::nullopt, 60s, empty.completion());
    ASSERT_TRUE(empty.wait().has_value());
    EXPECT_TRUE(empty.result->value().isEmpty());
    RawCall accepted;
    server.raw("POST", "api/library/rescan", {{"full", "false"}}, std::nullopt, 60s,
               accepted.completion());
    ASSERT_TRUE(accepted.wait().has_value());
    EXPECT_EQ(accepted.result->value(), "queued");
}

TEST_F(RestSessionTest, RefusedConnectionIsATransportError) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    // Closing frees a port that was just in use, so nothing listens there and the connection is
    // refused.
    closed.close();
    QuilletServer gone(url, std::make_shared<RestSession>());
    RawCall call;
    gone.raw("GET", "api/info", {}, std::nullopt, 60s, call.completion());
    ASSERT_FALSE(call.wait().has_value());
    EXPECT_EQ(call.result->error().kind, LinkError::Kind::transport);
    EXPECT_FALSE(call.result->error().message.isEmpty());
}

// JSON has no way to write NaN, so the body cannot be built. The error comes through the
// completion, later and from the event loop, and the stub sees no request.
TEST_F(RestSessionTest, NonFiniteNumberInBodyFailsBeforeSending) {
    RawCall call;
    server.raw("POST", "api/zones/z/command", {},
               JsonValue(JsonValue::Object{{"command", "setVolume"}, {"volume", std::nan("")}}),
               60s, call.completion());
    EXPECT_FALSE(call.result.has_value());  // never from inside the call
    ASSERT_FALSE(call.wait().has_value());
    EXPECT_EQ(call.result->error().kind, LinkError::Kind::invalidBody);
    EXPECT_TRUE(stub.requests().empty());
}

// The connect limit holds until the request goes out; after that, the operation's own limit
// counts the time since the last byte moved.
TEST_F(RestSessionTest, SilentServerTimesOutAfterTheInactivityLimit) {
    stub.on("GET", "/api/albums/1/match", StubReply{.silent = true});
    RawCall call;
    server.raw("GET", "api/albums/1/match", {}, std::nullopt, 180s, call.completion());
    // Read before the event loop has run again, so the request cannot have been reported as sent
    // and the connect limit still applies.
    EXPECT_EQ(timers->runningDelays(), std::vector<std::chrono::milliseconds>{10s});
    // Sending the request swaps the 10 s for the operation's own 180 s. Advancing the timers
    // before that would count against the wrong limit.
    ASSERT_TRUE(waitUntil([&] {
        return !stub.requests().empty() &&
               timers->runningDelays() == std::vector<std::chrono::milliseconds>{180s};
    }));
    timers->advance(179s);
    // Gives a timeout that came too early the chance to reach the completion, one second short of
    // the limit.
    waitUntil([] { return false; }, 50ms);
    EXPECT_FALSE(call.result.has_value());
    // 179 s and 1 s make up the full 180 s, and the timer fires.
    timers->advance(1s);
    ASSERT_FALSE(call.wait().has_value());
    EXPECT_EQ(call.result->error().kind, LinkError::Kind::timedOut);
}

TEST_F(RestSessionTest, BytesThatKeepComingKeepTheRequestAlive) {
    // The announced 13 bytes are the 5 sent here plus the parts of 3, 2, 1 and 2 bytes that
    // follow, so the reply is complete only with the last one.
    stub.on("GET", "/api/feed", StubReply{.body = "{\"a\":", .announcedLength = 13});
    RawCall call;
    server.raw("GET", "api/feed", {}, std::nullopt, 60s, call.completion());
    ASSERT_TRUE(waitUntil(
        [&] { return timers->runningDelays() == std::vector<std::chrono::milliseconds>{60s}; }));
    for (const char* part : {"[1,", "2,", "3"}) {
        // Three steps of 50 s add up to 150 s, far beyond the 60 s limit, but no single pause
        // reaches it.
        timers->advance(50s);
        // Taken before the bytes are sent, so the wait below can tell that they restarted the
        // timer. Advancing again without that restart would make 100 s of silence and end the
        // request.
        const int starts = timers->starts();
        stub.sendHeld(part);
        ASSERT_TRUE(waitUntil([&] { return timers->starts() > starts; }));
        EXPECT_FALSE(call.result.has_value());
    }
    stub.sendHeld("]}");
    ASSERT_TRUE(call.wait().has_value());
    EXPECT_EQ(call.result->value(), "{\"a\":[1,2,3]}");
}

// Destroying the session drops its open requests in silence, so callers cannot count on a
// completion once the session is gone.
TEST_F(RestSessionTest, DestroyedSessionCallsNoCompletion) {
    stub.on("GET", "/api/info", StubReply{.silent = true});
    bool called = false;
    {
        // The session is handed over without keeping another reference here, so it ends with this
        // block.
        QuilletServer shortLived(stub.baseURL(), std::make_shared<RestSession>());
        shortLived.raw("GET", "api/info", {}, std::nullopt, 60s,
                       [&](RestResult) { called = true; });
        // Makes sure that the request is really under way when the session goes.
        ASSERT_TRUE(waitUntil([&] { return !stub.requests().empty(); }));
    }
    // Runs the event loop after the destruction, since a stray completion could only arrive from
    // there.
    waitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quillet::kit
