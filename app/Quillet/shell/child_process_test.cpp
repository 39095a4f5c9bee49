/*
 * Runs the supervisor with the real launcher on small shell scripts, and checks the port lookup
 * against sockets this test opens itself. The process tests cover a program that will not end on
 * request, one that does not exist and one that ends on its own. Waits go through waitUntil, since
 * real processes change state in their own time.
 */
#include "app/Quillet/shell/server_process.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/Quillet/shell/listening_socket.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/Quillet/shell/server_supervisor.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::processExists;
using testing::readText;
using testing::waitUntil;

// A program in the test's folder made from a shell script.
QString writeProgram(const QTemporaryDir& dir, const QString& name, const QByteArray& script) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    // The file has to be closed before it is launched: this flushes the script, and Linux refuses
    // to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(ChildProcess, AStopIsBoundedWhenTheServerIgnoresSigterm) {
    QTemporaryDir dir;
    // Ignores SIGTERM (the disposition survives the exec), says so, and sleeps.
    const QString program =
        writeProgram(dir, "stubborn", "trap '' TERM\necho ready\nexec sleep 600\n");
    const QString log = dir.filePath("state/server.log");
    ServerSupervisor supervisor({.executable = program,
                                 .environment = QProcessEnvironment::systemEnvironment(),
                                 .logFile = log,
                                 .hostName = "h",
                                 .stopGrace = 200ms},
                                std::make_unique<ChildProcessLauncher>());
    ASSERT_TRUE(supervisor.start(dir.path(), false).has_value());
    // The id is kept now because the supervisor no longer has the process after the stop.
    const qint64 pid = supervisor.pid();
    // Without this wait the SIGTERM could arrive before the trap is set and end the shell at once,
    // and the grace period would not be tested.
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("ready"); }));
    supervisor.stop();
    EXPECT_FALSE(supervisor.hasProcess());
    // Left alone, the program would sleep for 600 seconds, so its absence here shows that the stop
    // ended it by force.
    EXPECT_FALSE(processExists(pid));
}

TEST(ChildProcess, AMissingProgramIsALaunchError) {
    QTemporaryDir dir;
    ServerSupervisor supervisor({.executable = dir.filePath("quillet-server")},
                                std::make_unique<ChildProcessLauncher>());
    auto started = supervisor.start(dir.path(), false);
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().isEmpty());
    EXPECT_FALSE(supervisor.hasProcess());
}

TEST(ChildProcess, AProcessThatEndedIsNoLongerRunning) {
    QTemporaryDir dir;
    ServerSupervisor supervisor(
        {.executable = writeProgram(dir, "brief", "exit 3\n"), .logFile = dir.filePath("log")},
        std::make_unique<ChildProcessLauncher>());
    ASSERT_TRUE(supervisor.start(dir.path(), false).has_value());
    EXPECT_TRUE(waitUntil([&] { return !supervisor.isRunning(); }));
    // A process that ended by itself is still held by the supervisor: isRunning tells whether it
    // lives, hasProcess whether there is one to clear away.
    EXPECT_TRUE(supervisor.hasProcess());
}

TEST(ListeningSocket, FindsOnlyThePortsTheProcessListensOn) {
    QTcpServer listener;
    // Port 0 lets the system pick a free port, so the test does not clash with other programs.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QTcpServer listener6;
    ASSERT_TRUE(listener6.listen(QHostAddress::LocalHostIPv6, 0));
    EXPECT_TRUE(processListensOn(::getpid(), listener.serverPort()));
    EXPECT_TRUE(processListensOn(::getpid(), listener6.serverPort()));
    // A neighbouring port stands for one that is not listened on. After 65535 the sum would not
    // fit a port number, so 65534 is taken there.
    const quint16 other = listener.serverPort() == 65535 ? 65534 : listener.serverPort() + 1;
    // The system may have given the neighbouring port to the IPv6 listener, and then the check
    // would not hold.
    if (other != listener6.serverPort()) {
        EXPECT_FALSE(processListensOn(::getpid(), other));
    }
    // The parent of this test (a shell or ctest) holds none of these sockets.
    EXPECT_FALSE(processListensOn(::getppid(), listener.serverPort()));
    listener.close();
    EXPECT_FALSE(processListensOn(::getpid(), listener.serverPort()));
}

}  // namespace
}  // namespace quillet::app
