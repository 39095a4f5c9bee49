// The supervisor with the real quillet-server of this build.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/Quillet/shell/server_supervisor.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::application;
using testing::processExists;
using testing::readText;
using testing::waitUntil;

// A port that nothing listens on just now.
quint16 freePort() {
    // Port 0 lets the system pick a free port. The probe stops listening when it goes out of
    // scope, which frees the number for the server under test but does not reserve it.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Reads the environment the process was started with from Linux's /proc, so the process must still
// be running. Entries end in a NUL byte, which leaves an empty piece after the last one; the
// `equals > 0` test drops it. Splitting at the first "=" keeps later ones in the value: "A=b=c"
// gives "A" and "b=c".
std::map<QString, QString> environmentOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QString, QString> variables;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0) {
            variables[QString::fromUtf8(entry.left(equals))] =
                QString::fromUtf8(entry.mid(equals + 1));
        }
    }
    return variables;
}

// One home for the app: XDG folders, a music folder and the supervisor's set-up, under a fresh
// temporary folder.
class RealServerTest : public ::testing::Test {
  protected:
    RealServerTest() {
        application();
        QDir().mkpath(music_);
        environment_.insert("XDG_DATA_HOME", dir_.filePath("data"));
        environment_.insert("XDG_STATE_HOME", dir_.filePath("state"));
        // A variable the supervisor knows nothing about; finding it in the child shows that the
        // rest of the environment is handed down.
        environment_.insert("QUILLET_TEST_MARK", "passed on");
        // A value set in the shell that runs the tests would otherwise reach the child, and the
        // tests expect the data folder to follow from XDG_DATA_HOME.
        environment_.remove("QUILLET_DATA_DIR");
    }

    // `name` changes only the folder of the log. The data folder follows `environment_`, so a test
    // that runs two servers changes XDG_DATA_HOME between the two calls.
    std::unique_ptr<ServerSupervisor> supervisor(quint16 port, const QString& name = "state") {
        return std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = QUILLET_SERVER_BINARY,
                            .environment = environment_,
                            .logFile = dir_.filePath(name + "/quillet/server.log"),
                            .hostName = "Test Computer"},
            std::make_unique<ChildProcessLauncher>(), port);
    }

    // The wait also ends when the process does, so a server that fails at start does not use up
    // the whole timeout. The second `isRunning` then tells the two outcomes apart: true means
    // listening and still alive.
    bool waitListening(ServerSupervisor& server) {
        return waitUntil([&] {
                   return readText(server.logFile()).contains("quillet-server listening") ||
                          !server.isRunning();
               }) &&
               server.isRunning();
    }

    // Must stay above `music_`, whose initialiser calls `dir_.filePath`. Members are initialised
    // in the order of their declaration.
    QTemporaryDir dir_;
    QString music_ = dir_.filePath("music");
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(RealServerTest, RunsInLocalModeWithAFreshLogAndStopsOnQuit) {
    const QString log = dir_.filePath("state/quillet/server.log");
    // QFile creates a missing file but not its folder, so the folder has to be there before the
    // old log is written.
    QDir().mkpath(dir_.filePath("state/quillet"));
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("line of the previous run\n");
    }
    const quint16 port = freePort();
    auto server = supervisor(port);
    ASSERT_TRUE(server->start(music_, false).has_value());
    // Kept in a variable because the supervisor is gone by the time the end of the process is
    // checked.
    const qint64 pid = server->pid();
    ASSERT_TRUE(waitListening(*server)) << readText(log).toStdString();

    // Read only after the server listens: until the child has executed the server's binary, /proc
    // can still show the environment of the process that started it.
    const auto variables = environmentOf(pid);
    const std::pair<const char*, QString> expected[] = {
        {"QUILLET_MODE", "local"},          {"QUILLET_NAME", "Test Computer"},
        {"QUILLET_MUSIC_DIR", music_},      {"QUILLET_PORT", QString::number(port)},
        {"QUILLET_BIND", "127.0.0.1"},      {"QUILLET_EXIT_WITH_PARENT", "1"},
        {"QUILLET_TEST_MARK", "passed on"},
    };
    for (const auto& [name, value] : expected) {
        // Stops the test with the variable's name; `at` would throw for a missing one.
        ASSERT_TRUE(variables.contains(name)) << name;
        EXPECT_EQ(variables.at(name), value) << name;
    }
    EXPECT_FALSE(variables.contains("QUILLET_DATA_DIR"));

    const QString text = readText(log);
    // The old line must be gone, so a start replaces the log instead of appending to it.
    EXPECT_FALSE(text.contains("previous run"));
    EXPECT_TRUE(text.contains(QStringLiteral("addr=127.0.0.1:%1").arg(port))) << text.toStdString();
    // Its catalogue is in its local-mode default folder below XDG_DATA_HOME.
    EXPECT_TRUE(text.contains("data=" + dir_.filePath("data/quillet/server")))
        << text.toStdString();
    EXPECT_TRUE(QFile::exists(dir_.filePath("data/quillet/server/library.db")));
    EXPECT_TRUE(server->checkAnswerIsOwn().has_value());

    // What the app does on quit.
    server.reset();
    // Checked without waiting, so destroying the supervisor has to return only after the child has
    // ended. The log line checked next shows that the server went through its own shutdown.
    EXPECT_FALSE(processExists(pid));
    EXPECT_TRUE(readText(log).contains("shutting down"));
}

TEST_F(RealServerTest, AnotherServerOnThePortIsNotTakenForItsOwn) {
    // The two servers get separate data and log folders, so the port is the only thing they
    // compete for.
    environment_.insert("XDG_DATA_HOME", dir_.filePath("other-data"));
    auto other = supervisor(freePort(), "other-state");
    ASSERT_TRUE(other->start(music_, false).has_value());
    ASSERT_TRUE(waitListening(*other));

    environment_.insert("XDG_DATA_HOME", dir_.filePath("data"));
    auto own = supervisor(other->port());
    ASSERT_TRUE(own->start(music_, false).has_value());
    // Its server cannot listen on the taken port and ends, while the other one answers.
    ASSERT_TRUE(waitUntil([&] { return !own->isRunning(); }));
    // The outer optional tells whether a reply has come at all, the inner `expected` whether it
    // was a success.
    std::optional<std::expected<kit::schemas::ServerInfo, kit::LinkError>> answer;
    // The base URL of `own` carries the port of `other`, so this request succeeds although the
    // server of `own` has ended. A good answer alone therefore does not prove whose server gave
    // it.
    const kit::QuilletServer server(own->baseUrl(), std::make_shared<kit::RestSession>());
    server.info([&](auto got) { answer = std::move(got); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value()) << answer->error().description().toStdString();
    // Both supervisors point at the same port and differ in whose process is behind it, so the
    // check must refuse one and accept the other.
    EXPECT_FALSE(own->checkAnswerIsOwn().has_value());
    EXPECT_TRUE(other->checkAnswerIsOwn().has_value());
}

}  // namespace
}  // namespace quillet::app
