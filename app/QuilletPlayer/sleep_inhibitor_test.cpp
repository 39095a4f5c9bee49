// The sleep lock against a fake logind on the private session bus that dbus-run-session gives
// this program: asked for when playing starts, its file descriptor closed when playing stops.
#include "app/QuilletPlayer/sleep_inhibitor.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

namespace quillet::player {

// logind's Manager as far as Inhibit goes: each call hands out the write end of a fresh pipe and
// keeps the read end, which reads as closed once every copy of the write end is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    QStringList lastCall;
    std::vector<int> readEnds;

    ~FakeLogind() override {
        for (int fd : readEnds)
            ::close(fd);
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        lastCall = {what, who, why, mode};
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) return {};
        readEnds.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
        ::close(ends[1]);
        return handed;
    }
};

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool closedForGood(int readEnd) {
    pollfd wait{readEnd, POLLIN, 0};
    if (::poll(&wait, 1, 0) <= 0) return false;
    char byte = 0;
    return ::read(readEnd, &byte, 1) == 0;
}

TEST(SleepInhibitor, HeldWhilePlayingAndReleasedWhenPlayingStops) {
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    QDBusConnection service =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    FakeLogind logind;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                       QDBusConnection::ExportAllSlots));

    SleepInhibitor inhibitor(QDBusConnection::sessionBus());
    inhibitor.setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return inhibitor.holding(); }));
    EXPECT_EQ(logind.lastCall, QStringList({"idle:sleep", "Quillet", "Playing music", "block"}));
    ASSERT_EQ(logind.readEnds.size(), 1u);
    inhibitor.setPlaying(true);  // still playing: the same lock
    EXPECT_FALSE(closedForGood(logind.readEnds[0]));

    inhibitor.setPlaying(false);
    EXPECT_FALSE(inhibitor.holding());
    EXPECT_TRUE(pumpUntil([&] { return closedForGood(logind.readEnds[0]); }));

    // Playing again takes a new lock; stopping before the answer arrives releases it at once.
    inhibitor.setPlaying(true);
    inhibitor.setPlaying(false);
    ASSERT_TRUE(pumpUntil([&] { return logind.readEnds.size() == 2; }));
    EXPECT_TRUE(pumpUntil([&] { return closedForGood(logind.readEnds[1]); }));
    EXPECT_FALSE(inhibitor.holding());
    service.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

// Without logind the player plays on and asks no more.
TEST(SleepInhibitor, WithoutLogindNothingIsHeld) {
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    SleepInhibitor inhibitor(QDBusConnection::sessionBus());
    inhibitor.setPlaying(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(inhibitor.holding());
}

}  // namespace
}  // namespace quillet::player

#include "sleep_inhibitor_test.moc"
