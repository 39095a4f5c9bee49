/*
 * Drives `ServerSocket` against a stub server on the loopback interface while a manual clock
 * controls its delays. Network traffic is real and moves only while `waitUntil` pumps the event
 * loop; the reconnect delay and open limit pass only through `timers->advance`, so the tests
 * alternate between the two. `Recorder` turns events into short strings whose order and number can
 * be compared. One test uses the real clock to check the spacing of attempts.
 */
#include "app/QuilletKit/link/server_socket.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/link/zone_command.hpp"

namespace quillet::kit {
namespace {

using namespace std::chrono_literals;
using testing::ManualTimers;
using testing::StubWebSocketServer;
using testing::waitUntil;

// A port that nothing listens on (just released by a server of our own).
quint16 freePort() {
    // Port 0 lets the system choose. The probe stops listening when it is destroyed on return, so
    // connection attempts to that port are then refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QUrl wsURL(quint16 port) {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port));
}

// The handler it gives out captures `this`, so a recorder must stay in place and outlive the
// socket that uses it.
struct Recorder {
    std::vector<std::string> log;  // "connected", "onConnect", "disconnected", "play", ...
    // Milliseconds since the recorder was made; the real-clock test takes differences between
    // them.
    std::vector<qint64> disconnectTimes;
    QElapsedTimer clock;

    Recorder() { clock.start(); }
    ServerSocket::EventHandler handler() {
        return [this](const ServerEvent& event) {
            // Event types without a branch here leave no entry, so tests that compare the whole
            // log do not notice them.
            std::visit(
                [this](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, events::Connected>) log.push_back("connected");
                    if constexpr (std::is_same_v<E, events::Disconnected>) {
                        log.push_back("disconnected");
                        disconnectTimes.push_back(clock.elapsed());
                    }
                    if constexpr (std::is_same_v<E, events::Play>) log.push_back("play");
                    if constexpr (std::is_same_v<E, events::Stop>) log.push_back("stop");
                    if constexpr (std::is_same_v<E, events::Error>)
                        log.push_back("error:" + e.message);
                },
                event);
        };
    }
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
};

class ServerSocketTest : public ::testing::Test {
  protected:
    void startOn(const QUrl& url) {
        // The test and the socket share `timers`, so advancing them here fires the socket's own
        // reconnect and open timers.
        socket = std::make_unique<ServerSocket>(url, ServerSocket::Options{1500ms, 10s, timers});
        socket->start(recorder.handler(), [this] { recorder.log.push_back("onConnect"); });
    }

    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    Recorder recorder;
    // Declared after `recorder` so that it is destroyed first, while the recorder its handler
    // points to still exists.
    std::unique_ptr<ServerSocket> socket;
};

TEST_F(ServerSocketTest, ConnectsThenDeliversTextAndBinaryFramesInOrder) {
    StubWebSocketServer server;
    startOn(server.url());
    // "onConnect" is logged last on an open, so waiting for it guarantees that "connected" is
    // there too.
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 1; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"connected", "onConnect"}));
    server.sendText(R"({"type":"player.play","extra":1})");
    server.sendBinary(R"({"type":"player.stop"})");
    server.sendText(R"({"type":"no.such"})");
    server.sendText(R"({"type":"error","message":"send player.hello first"})");
    // Two entries from the open plus play, stop and error make 5; the frame of unknown type adds
    // none.
    ASSERT_TRUE(waitUntil([&] { return recorder.log.size() == 5; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"connected", "onConnect", "play", "stop",
                                                      "error:send player.hello first"}));
}

TEST_F(ServerSocketTest, SendsJsonTextFramesOnlyWhileOpen) {
    StubWebSocketServer server;
    ServerSocket idle(server.url(), ServerSocket::Options{1500ms, 10s, timers});
    // This socket was never started, so the message is dropped and does not open a connection.
    idle.send({{"type", JsonValue("player.needNext")}, {"trackId", JsonValue(1)}});
    startOn(server.url());
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 1; }));
    socket->send({{"type", JsonValue("player.needNext")}, {"trackId", JsonValue(7)}});
    socket->send(zone_commands::PlayTracks{{4, 5}, 1}, "mac-a/b");
    socket->send(ZoneCommand(zone_commands::SetVolume{std::nan("")}), "z");  // no JSON form
    // Of the three messages sent after the open, the one holding NaN cannot be written, which
    // leaves 2.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    // Keys come out in alphabetical order, not in the order they were given: "trackId" before
    // "type".
    EXPECT_EQ(server.received()[0], R"({"trackId":7,"type":"player.needNext"})");
    EXPECT_EQ(
        server.received()[1],
        R"({"command":"playTracks","startIndex":1,"trackIds":[4,5],"type":"zone.command","zoneId":"mac-a/b"})");
    socket->close();
    socket->send({{"type", JsonValue("player.error")}});
    // The condition never holds, so this simply pumps the loop for 100 ms and gives a stray frame
    // time to arrive.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ServerSocketTest, ReconnectsOneAndAHalfSecondsAfterADrop) {
    StubWebSocketServer server;
    startOn(server.url());
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 1; }));
    server.dropClients();
    ASSERT_TRUE(waitUntil([&] { return recorder.count("disconnected") == 1; }));
    // Exactly one running timer also shows that the open limit's timer was stopped.
    EXPECT_EQ(timers->runningDelays(), std::vector<std::chrono::milliseconds>{1500ms});
    // One millisecond short of the delay must not reconnect; the next step completes 1499 + 1 =
    // 1500.
    timers->advance(1499ms);
    EXPECT_EQ(server.connectionCount(), 1);
    timers->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 2; }));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(recorder.count("disconnected"), 1);
}

TEST_F(ServerSocketTest, ServerDownFromTheStartIsTriedEveryDelayUntilItComesUp) {
    const quint16 port = freePort();
    startOn(wsURL(port));
    // Each round is one refused attempt: wait for its drop, check that only the reconnect delay is
    // running, then let it pass to start the next attempt.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return recorder.count("disconnected") == attempt; }));
        EXPECT_EQ(timers->runningDelays(), std::vector<std::chrono::milliseconds>{1500ms});
        timers->advance(1500ms);
    }
    StubWebSocketServer server(port);
    timers->advance(1500ms);  // whichever attempt is pending when the server came up
    ASSERT_TRUE(waitUntil([&] {
        if (recorder.count("connected") == 1) return true;
        // Moves time on at every poll, so an attempt that was still refused is followed by
        // another.
        if (!timers->runningDelays().empty()) timers->advance(1500ms);
        return false;
    }));
    EXPECT_EQ(recorder.count("onConnect"), 1);
}

// The real clock: attempts against a server that is down are at least 1.5 s apart.
TEST(ServerSocketClock, AttemptsAgainstADownServerAreOneAndAHalfSecondsApart) {
    const quint16 port = freePort();
    Recorder recorder;
    ServerSocket socket(wsURL(port));
    socket.start(recorder.handler(), [] {});
    // Three drops give two gaps to measure, which takes at least 3 s of real time.
    ASSERT_TRUE(waitUntil([&] { return recorder.disconnectTimes.size() == 3; }, 30s));
    // 1490 instead of 1500 leaves 10 ms for rounding in timers and clock.
    EXPECT_GE(recorder.disconnectTimes[1] - recorder.disconnectTimes[0], 1490);
    EXPECT_GE(recorder.disconnectTimes[2] - recorder.disconnectTimes[1], 1490);
    EXPECT_EQ(recorder.count("connected"), 0);
    // Takes over the port that was refusing connections, so a later attempt of the same socket
    // gets through.
    StubWebSocketServer server(port);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("connected") == 1; }, 30s));
    socket.close();
}

TEST_F(ServerSocketTest, CloseEndsForGoodUntilStartedAgain) {
    StubWebSocketServer server;
    startOn(server.url());
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 1; }));
    // A frame already on its way when the socket closes never reaches the handler.
    server.sendText(R"({"type":"player.play"})");
    // The event loop has not run since the frame was sent, so the handler cannot have seen it yet.
    socket->close();
    ASSERT_TRUE(waitUntil([&] { return server.openClients() == 0; }));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"connected", "onConnect"}));
    EXPECT_TRUE(timers->runningDelays().empty());
    // Ten seconds would cover six reconnect delays of 1.5 s, had one been armed.
    timers->advance(10s);
    EXPECT_EQ(server.connectionCount(), 1);

    // The same object is started again, which lifts the closed state and makes the server's second
    // connection.
    socket->start(recorder.handler(), [this] { recorder.log.push_back("onConnect"); });
    ASSERT_TRUE(waitUntil([&] { return recorder.count("onConnect") == 2; }));
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(ServerSocketTest, AttemptThatNeverOpensCountsAsDroppedAfterTheOpenLimit) {
    QTcpServer mute;  // accepts the connection, never answers the upgrade
    mute.listen(QHostAddress::LocalHost, 0);
    startOn(wsURL(mute.serverPort()));
    // The TCP connection now exists, so what remains open is the WebSocket upgrade, and only the
    // open limit can end it.
    ASSERT_TRUE(waitUntil([&] { return mute.hasPendingConnections(); }));
    // 9999 ms is still within the 10 s limit; one more millisecond reaches it.
    timers->advance(9999ms);
    EXPECT_EQ(recorder.count("disconnected"), 0);
    timers->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("disconnected") == 1; }));
    // Running into the open limit arms the same reconnect delay as any other drop.
    EXPECT_EQ(timers->runningDelays(), std::vector<std::chrono::milliseconds>{1500ms});
}

}  // namespace
}  // namespace quillet::kit
