#include "app/Quillet/shell/single_instance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <future>
#include <optional>
#include <thread>

#include "app/Quillet/shell/private_folder.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;

mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

TEST(SingleInstance, ASecondCopyIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("runtime/quillet");
    {
        auto first = SingleInstance::acquire(folder);
        ASSERT_TRUE(first.has_value()) << first.error().toStdString();
        auto second = SingleInstance::acquire(folder);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(),
                  QStringLiteral("Quillet is already running (process %1).").arg(::getpid()));
    }
    EXPECT_TRUE(SingleInstance::acquire(folder).has_value());
}

TEST(SingleInstance, TheLockOfACopyThatDiedIsTakenOver) {
    QTemporaryDir dir;
    // A lock file as a copy leaves it when it is killed: its process id, which no longer runs.
    QProcess dead;
    dead.start("/bin/true");
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 gone = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    QFile file(dir.filePath("app.lock"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(gone) + "\nQuillet\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();
    EXPECT_TRUE(SingleInstance::acquire(dir.path()).has_value());
}

// The instance folder may sit in a folder every user shares (/tmp): it is the user's alone.
TEST(SingleInstance, TheFolderIsOnlyThisUsersAndAnotherUsersFolderIsRefused) {
    QTemporaryDir dir;
    const QString made = dir.filePath("quillet-made");
    ASSERT_TRUE(SingleInstance::acquire(made).has_value());
    EXPECT_EQ(modeOf(made), 0700u);

    const QString open = dir.filePath("quillet-open");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_TRUE(SingleInstance::acquire(open).has_value());
    EXPECT_EQ(modeOf(open), 0700u);

    // Made first by someone else: refused, and left as it was.
    auto other = makePrivateFolder(made, ::getuid() + 1);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(
        other.error(),
        QStringLiteral("Cannot use the folder %1: it is not a folder of this user.").arg(made));
    // A link planted in its place, even to a folder of this user.
    const QString link = dir.filePath("quillet-link");
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_FALSE(SingleInstance::acquire(link).has_value());
    const QString file = dir.filePath("quillet-file");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_FALSE(SingleInstance::acquire(file).has_value());
}

TEST(SingleInstance, ASecondLaunchAsksTheRunningCopyToShowItsWindow) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("quillet");
    // Nothing runs yet: nobody answers.
    ASSERT_TRUE(makePrivateFolder(folder, ::getuid()).has_value());
    EXPECT_FALSE(SingleInstance::askToShow(folder, std::chrono::milliseconds(200)));

    // A socket file left by a copy that died is replaced.
    ASSERT_TRUE(QFile(folder + "/app.socket").open(QIODevice::WriteOnly));
    auto first = SingleInstance::acquire(folder);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    int shown = 0;
    ASSERT_TRUE(first->answerShowRequests([&shown] { ++shown; }));
    EXPECT_EQ(modeOf(folder), 0700u);

    for (int launch = 1; launch <= 2; ++launch) {
        // The second launch is another process, blocked on its question meanwhile: here a thread.
        auto asked =
            std::async(std::launch::async, [&folder] { return SingleInstance::askToShow(folder); });
        ASSERT_TRUE(waitUntil(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(asked.get());
        EXPECT_EQ(shown, launch);
    }
}

// A second launch while the first copy is still starting (it holds the lock but listens only
// once its window is made) waits for it, as for a running copy.
TEST(SingleInstance, ASecondLaunchWaitsForACopyThatIsStillStarting) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("quillet");
    auto first = SingleInstance::acquire(folder);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    auto asked =
        std::async(std::launch::async, [&folder] { return SingleInstance::askToShow(folder); });
    // The first copy makes its window meanwhile.
    EXPECT_FALSE(waitUntil(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::milliseconds(500)))
        << "the second launch gave up on a copy that is starting";
    int shown = 0;
    ASSERT_TRUE(first->answerShowRequests([&shown] { ++shown; }));
    ASSERT_TRUE(waitUntil(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(shown, 1);
}

// A launch while the first copy quits: the first copy still holds the lock but answers no one,
// whether its socket is gone already or its event loop no longer runs. The launch takes the lock
// once the first copy has let go of it, and runs as the one copy.
TEST(SingleInstance, ALaunchWhileTheFirstCopyQuitsTakesTheLockItLeaves) {
    for (const bool socketClosed : {true, false}) {
        SCOPED_TRACE(socketClosed ? "the socket closed" : "the socket unanswered");
        QTemporaryDir dir;
        const QString folder = dir.filePath("quillet");
        auto first = SingleInstance::acquire(folder);
        ASSERT_TRUE(first.has_value()) << first.error().toStdString();
        std::optional<SingleInstance> quitting(std::move(*first));
        int shown = 0;
        ASSERT_TRUE(quitting->answerShowRequests([&shown] { ++shown; }));
        if (socketClosed) quitting->stopAnswering();

        // The launch is another process: here a thread. This thread is the first copy, whose
        // quit blocks its event loop for a while and then ends the process.
        auto launched = std::async(std::launch::async, [&folder] {
            return SingleInstance::launch(folder, std::chrono::seconds(20));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(launched.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the launch gave up while the first copy quits";
        quitting.reset();
        ASSERT_TRUE(waitUntil([&] {
            return launched.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        auto second = launched.get();
        ASSERT_TRUE(second.has_value()) << second.error().toStdString();
        EXPECT_TRUE(second->has_value()) << "the launch runs as the one copy";
        EXPECT_EQ(shown, 0);
    }
}

// A launch while another copy runs is shown by it, and runs no copy of its own.
TEST(SingleInstance, ALaunchWhileACopyRunsIsShownByIt) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("quillet");
    auto first = SingleInstance::acquire(folder);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    int shown = 0;
    ASSERT_TRUE(first->answerShowRequests([&shown] { ++shown; }));
    auto launched = std::async(std::launch::async, [&folder] {
        return SingleInstance::launch(folder, std::chrono::seconds(20));
    });
    ASSERT_TRUE(waitUntil(
        [&] { return launched.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    auto second = launched.get();
    ASSERT_TRUE(second.has_value()) << second.error().toStdString();
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace quillet::app
