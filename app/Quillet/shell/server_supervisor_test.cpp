/*
 * Checks the supervisor against a fake launcher that records requests and hands out fake
 * processes, so no real server runs. The fixture builds a supervisor with known settings; each
 * test drives start and stop, then reads the recorded requests or changes a fake process's flags
 * to imitate a crash or a foreign listener. Only the log file is real, in a temporary folder.
 */
#include "app/Quillet/shell/server_supervisor.hpp"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "app/Quillet/shell/fake_launcher_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeLauncher;

// Gives each test a new supervisor on the default port, with a short grace period that differs
// from the default so that its use can be recognised.
class ServerSupervisorTest : public ::testing::Test {
  protected:
    ServerSupervisorTest() {
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/listener");
        environment.insert("LANG", "en_GB.UTF-8");
        // These two values conflict with the supervisor's own settings, so the tests can show that
        // inherited ones are replaced.
        environment.insert("QUILLET_PORT", "9999");
        environment.insert("QUILLET_BIND", "10.0.0.1");
        auto launcher = std::make_unique<FakeLauncher>();
        // The raw pointer is taken before the launcher is moved away, because the supervisor owns
        // it afterwards.
        launcher_ = launcher.get();
        supervisor_ = std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = "/opt/quillet/quillet-server",
                            .environment = environment,
                            .logFile = dir_.filePath("state/quillet/server.log"),
                            .hostName = "studio",
                            .stopGrace = 3s},
            std::move(launcher));
    }

    // Declared before the supervisor, so the folder is removed only after the supervisor has been
    // destroyed.
    QTemporaryDir dir_;
    // Not owned, and valid only as long as the supervisor lives.
    FakeLauncher* launcher_ = nullptr;
    std::unique_ptr<ServerSupervisor> supervisor_;
};

TEST_F(ServerSupervisorTest, LaunchesTheServerInLocalModeWithTheAppsEnvironment) {
    ASSERT_TRUE(supervisor_->start("/home/listener/Music", false).has_value());
    ASSERT_EQ(launcher_->requests.size(), 1u);
    const LaunchRequest& request = launcher_->requests[0];
    EXPECT_EQ(request.program, "/opt/quillet/quillet-server");
    const std::pair<const char*, const char*> expected[] = {
        {"QUILLET_MODE", "local"},
        {"QUILLET_NAME", "studio"},
        {"QUILLET_MUSIC_DIR", "/home/listener/Music"},
        {"QUILLET_PORT", "8840"},
        {"QUILLET_BIND", "127.0.0.1"},
        {"QUILLET_EXIT_WITH_PARENT", "1"},
        // Not named by the supervisor: passed on unchanged.
        {"HOME", "/home/listener"},
        {"LANG", "en_GB.UTF-8"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(request.environment.value(name).toStdString(), value) << name;
    EXPECT_FALSE(request.environment.contains("QUILLET_DATA_DIR"));
    // Four inherited variables plus four new ones: port and bind are replaced in place, so they do
    // not add to the count.
    EXPECT_EQ(request.environment.keys().size(), 8);
    EXPECT_EQ(supervisor_->baseUrl().toString(), "http://127.0.0.1:8840");
}

TEST_F(ServerSupervisorTest, RemoteAccessBindsAllAddresses) {
    ASSERT_TRUE(supervisor_->start("/m", true).has_value());
    EXPECT_EQ(launcher_->requests[0].environment.value("QUILLET_BIND"), "0.0.0.0");
    // The inherited 9999 is replaced for remote access too.
    EXPECT_EQ(launcher_->requests[0].environment.value("QUILLET_PORT"), "8840");
}

TEST_F(ServerSupervisorTest, EachLaunchStartsAFreshLog) {
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    const QString log = launcher_->requests[0].logFile;
    EXPECT_EQ(log, dir_.filePath("state/quillet/server.log"));
    {
        // Stands in for the output of a first run; the inner scope closes the file, which flushes
        // the text before the next launch.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("the previous run\n");
    }
    // Without this stop the second start would return early and leave the log untouched.
    supervisor_->stop();
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0);
}

TEST_F(ServerSupervisorTest, ALogThatCannotBeWrittenLeavesTheAppsOutput) {
    auto launcher = std::make_unique<FakeLauncher>();
    FakeLauncher& seen = *launcher;
    // /dev/null is not a folder, so neither the parent folders nor the log can be made, whoever
    // runs the test.
    ServerSupervisor blocked({.executable = "/x", .logFile = "/dev/null/quillet/server.log"},
                             std::move(launcher));
    ASSERT_TRUE(blocked.start("/m", false).has_value());
    // An empty name in the request is what makes the real launcher forward the app's own channels.
    EXPECT_TRUE(seen.requests[0].logFile.isEmpty());
}

// The second start must not reach the launcher, while the third must, although the dead process is
// still held.
TEST_F(ServerSupervisorTest, StartsOnceWhileTheServerRunsAndAgainAfterItDied) {
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    EXPECT_EQ(launcher_->requests.size(), 1u);
    launcher_->processes[0]->running = false;  // crashed
    // A crash alone does not release the process; the next start replaces it.
    EXPECT_TRUE(supervisor_->hasProcess());
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    EXPECT_EQ(launcher_->requests.size(), 2u);
    EXPECT_TRUE(supervisor_->isRunning());
}

TEST_F(ServerSupervisorTest, StopTerminatesWithItsGraceAndForgetsTheProcess) {
    supervisor_->stop();  // nothing held: returns at once
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    supervisor_->stop();
    // Exactly one termination, with the 3 s from the setup rather than the default 15 s.
    EXPECT_EQ(launcher_->processes[0]->terminations, std::vector{std::chrono::milliseconds(3s)});
    EXPECT_FALSE(supervisor_->hasProcess());
    // With nothing held, this start has to launch again, which makes the second request.
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    EXPECT_EQ(launcher_->requests.size(), 2u);
}

// The launcher's text must come through unchanged, and nothing was held before, so nothing is held
// after.
TEST_F(ServerSupervisorTest, AFailedLaunchReportsTheErrorAndHoldsNothing) {
    launcher_->failure = "execve: No such file or directory";
    auto started = supervisor_->start("/m", false);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "execve: No such file or directory");
    EXPECT_FALSE(supervisor_->hasProcess());
}

TEST_F(ServerSupervisorTest, OnlyItsOwnRunningListeningServerCountsAsTheAnswer) {
    ASSERT_TRUE(supervisor_->start("/m", false).has_value());
    EXPECT_TRUE(supervisor_->checkAnswerIsOwn().has_value());
    // Still running but without the socket: the first check passes and the second one fails.
    launcher_->processes[0]->listening = false;
    EXPECT_EQ(supervisor_->checkAnswerIsOwn().error(),
              "Another program answers on port 8840, not the server that Quillet started.");
    // Now both conditions fail, and the message about the stopped server wins because that check
    // comes first.
    launcher_->processes[0]->running = false;
    EXPECT_TRUE(supervisor_->checkAnswerIsOwn().error().contains("is not running"));
}

}  // namespace
}  // namespace quillet::app
