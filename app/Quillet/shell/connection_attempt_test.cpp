/*
 * Drives connection attempts without real processes, network or time. FakeServer answers probes on
 * the spot, FakeLauncher lets a test change the state of a launched process, and ManualClock moves
 * only when told, so each probe happens at a known moment. The reports gather in outcomes_, where
 * a test can see both a missing report and a second one. The last test uses its own probe to hold
 * an answer back.
 */
#include "app/Quillet/shell/connection_attempt.hpp"

#include <deque>
#include <optional>

#include <gtest/gtest.h>

#include "app/Quillet/shell/fake_launcher_fixture.hpp"
#include "app/Quillet/shell/manual_clock_fixture.hpp"
#include "app/Quillet/shell/server_supervisor.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeLauncher;
using testing::ManualClock;

// A server that fails its first `failures` answers with "Connection refused", then answers; the
// answers come back at once.
struct FakeServer {
    int failures = 0;
    std::vector<QUrl> asked;

    ServerProbe probe() {
        return [this](const QUrl& url, std::function<void(ProbeAnswer)> answer) {
            asked.push_back(url);
            // The request is counted before the comparison: with failures = 2 the first and second
            // requests fail and the third succeeds.
            if (static_cast<int>(asked.size()) <= failures) {
                answer(std::unexpected(QStringLiteral("Connection refused")));
            } else {
                answer({});
            }
        };
    }
};

class ConnectionAttemptTest : public ::testing::Test {
  protected:
    ConnectionAttemptTest() {
        auto launcher = std::make_unique<FakeLauncher>();
        // The supervisor takes ownership of the launcher below, so a plain pointer is kept for the
        // tests; it is valid as long as supervisor_ lives.
        launcher_ = launcher.get();
        supervisor_ = std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = "/opt/quillet-server", .hostName = "studio"},
            std::move(launcher));
    }

    ConnectionAttempt& attempt() {
        attempt_ = std::make_unique<ConnectionAttempt>(
            *supervisor_, clock_, server_.probe(),
            [this](std::expected<void, QString> result) { outcomes_.push_back(result); });
        return *attempt_;
    }

    ManualClock clock_;
    FakeServer server_;
    FakeLauncher* launcher_ = nullptr;
    std::unique_ptr<ServerSupervisor> supervisor_;
    // Declared after the clock, server and supervisor it refers to, so it is destroyed before
    // them.
    std::unique_ptr<ConnectionAttempt> attempt_;
    std::vector<std::expected<void, QString>> outcomes_;
};

TEST_F(ConnectionAttemptTest, PollsTheLaunchedServerUntilItAnswers) {
    server_.failures = 2;
    attempt().startLocal("/music", false);
    ASSERT_EQ(launcher_->requests.size(), 1u);
    EXPECT_EQ(server_.asked.size(), 1u);  // the first probe at once
    EXPECT_TRUE(outcomes_.empty());
    // One millisecond short of the 150 ms pause nothing may happen; the next millisecond brings
    // the second probe.
    clock_.advance(149ms);
    EXPECT_EQ(server_.asked.size(), 1u);
    clock_.advance(1ms);
    EXPECT_EQ(server_.asked.size(), 2u);
    clock_.advance(150ms);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].has_value());
    EXPECT_EQ(server_.asked.size(), 3u);
    EXPECT_EQ(server_.asked[0].toString(), "http://127.0.0.1:8840");
    // Three probes have two pauses between them, and idle shows that no further one is scheduled
    // after the success.
    EXPECT_EQ(clock_.pauses(), (std::vector<std::chrono::milliseconds>{150ms, 150ms}));
    EXPECT_TRUE(clock_.idle());
}

TEST_F(ConnectionAttemptTest, GivesUpAfterAHundredProbesWithTheLastError) {
    server_.failures = 1000;
    attempt().startLocal("/music", false);
    clock_.advance(60s);
    EXPECT_EQ(server_.asked.size(), 100u);
    // The first probe comes at once and no pause follows the last, so 100 probes make 99 pauses.
    EXPECT_EQ(clock_.pauses().size(), 99u);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error(), "No answer from http://127.0.0.1:8840\nConnection refused");
}

TEST_F(ConnectionAttemptTest, ALaunchFailureEndsTheAttemptWithoutProbing) {
    launcher_->failure = "execve: Permission denied";
    attempt().startLocal("/music", false);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].error(), "Cannot start the bundled server: execve: Permission denied");
    // The launch error is reported within startLocal, before the first probe would be sent.
    EXPECT_TRUE(server_.asked.empty());
}

TEST_F(ConnectionAttemptTest, ARunningServerIsNotRelaunched) {
    ASSERT_TRUE(supervisor_->start("/music", false).has_value());
    attempt().startLocal("/music", false);
    // The one request is the direct start above; startLocal found the server running and went
    // straight to polling.
    EXPECT_EQ(launcher_->requests.size(), 1u);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].has_value());
}

TEST_F(ConnectionAttemptTest, AnAnswerFromAnotherProgramOnThePortDoesNotCount) {
    // Whoever holds the port answers every probe; the launched server cannot listen and ends.
    launcher_->listensAtLaunch = false;
    attempt().startLocal("/music", false);
    EXPECT_TRUE(outcomes_.empty());
    // The launched server ends, yet the answers keep coming, as FakeServer has no failures set.
    // Each is turned down because the process does not listen on the port.
    launcher_->processes[0]->running = false;
    clock_.advance(60s);
    // A refused answer uses up a probe like a failed one, so the attempt still ends after 100.
    EXPECT_EQ(server_.asked.size(), 100u);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].error().startsWith(
        "No answer from http://127.0.0.1:8840\nAnother program answers on port 8840"))
        << outcomes_[0].error().toStdString();
}

TEST_F(ConnectionAttemptTest, AnAnswerBeforeTheServerListensCountsOnlyOnceItListens) {
    launcher_->listensAtLaunch = false;
    attempt().startLocal("/music", false);
    ASSERT_TRUE(outcomes_.empty());  // not yet listening: the first answer was refused
    // The test shares this state with the fake process, so the supervisor sees the change at the
    // next probe, 150 ms later.
    launcher_->processes[0]->listening = true;
    clock_.advance(150ms);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].has_value());
}

TEST_F(ConnectionAttemptTest, ARemoteSourceStopsTheLocalServerFirst) {
    ASSERT_TRUE(supervisor_->start("/music", false).has_value());
    attempt().startRemote(QUrl("http://10.0.0.9:8840"));
    EXPECT_FALSE(supervisor_->hasProcess());
    // The process was asked to end exactly once, and the probe below went to the remote address.
    EXPECT_EQ(launcher_->processes[0]->terminations.size(), 1u);
    ASSERT_EQ(server_.asked.size(), 1u);
    EXPECT_EQ(server_.asked[0].toString(), "http://10.0.0.9:8840");
    // The fake server answers within startRemote, so the outcome is there without moving the
    // clock.
    ASSERT_EQ(outcomes_.size(), 1u);
}

TEST_F(ConnectionAttemptTest, ACancelledAttemptReportsNothingAndProbesNoMore) {
    server_.failures = 1000;
    attempt().startLocal("/music", false);
    // Probes fall at 0, 150 and 300 ms, which makes three.
    clock_.advance(300ms);
    EXPECT_EQ(server_.asked.size(), 3u);
    // Destroying the attempt has to drop the pause already scheduled, or the 60 seconds below
    // would bring more probes.
    attempt_.reset();
    clock_.advance(60s);
    EXPECT_EQ(server_.asked.size(), 3u);
    EXPECT_TRUE(outcomes_.empty());
}

TEST(ConnectionAttemptLateAnswer, AnAnswerAfterTheCancelIsDropped) {
    ManualClock clock;
    ServerSupervisor supervisor({}, std::make_unique<FakeLauncher>());
    // Holds the answer callback beyond the life of the attempt, as a slow network request would.
    std::function<void(ProbeAnswer)> pending;
    int reports = 0;
    auto attempt = std::make_unique<ConnectionAttempt>(
        supervisor, clock,
        [&](const QUrl&, std::function<void(ProbeAnswer)> answer) { pending = std::move(answer); },
        [&](std::expected<void, QString>) { ++reports; });
    attempt->startRemote(QUrl("http://10.0.0.9:8840"));
    // Calling an empty std::function throws, so the test stops here if no probe was sent.
    ASSERT_TRUE(pending);
    attempt.reset();
    // The callback still carries a pointer to the destroyed attempt; the expired alive_ is what
    // keeps it from being used.
    pending({});
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace quillet::app
