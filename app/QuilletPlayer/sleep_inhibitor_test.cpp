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
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/PlaybackKit/output/alsa_audio_system.hpp"
#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::player {

// logind's Manager as far as Inhibit goes: each call hands out the write end of a fresh pipe and
// keeps the read end, which reads as closed once every copy of the write end is closed. It
// refuses as many calls as `refusals` says first.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    QStringList lastCall;
    std::vector<int> readEnds;
    int calls = 0;
    int refusals = 0;

    ~FakeLogind() override {
        for (int fd : readEnds)
            ::close(fd);
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        lastCall = {what, who, why, mode};
        ++calls;
        if (refusals > 0) {
            --refusals;
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return {};
        }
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

// A fake logind on its own connection to the session bus, registered as logind for the test.
class LogindService {
  public:
    LogindService()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("logind"))) {
        registered = bus_.registerService(QStringLiteral("org.freedesktop.login1")) &&
                     bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                         QDBusConnection::ExportAllSlots);
    }
    ~LogindService() {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
    }
    FakeLogind logind;
    bool registered = false;

  private:
    QDBusConnection bus_;
};

TEST(SleepInhibitor, HeldWhilePlayingAndReleasedWhenPlayingStops) {
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    LogindService service;
    ASSERT_TRUE(service.registered);
    FakeLogind& logind = service.logind;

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
}

// One refusal holds for that playing only: the next start asks again, and gets the lock.
TEST(SleepInhibitor, RefusedOnceAskedAgainAtTheNextPlay) {
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    LogindService service;
    ASSERT_TRUE(service.registered);
    service.logind.refusals = 1;
    SleepInhibitor inhibitor(QDBusConnection::sessionBus());
    inhibitor.setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return service.logind.calls == 1; }));
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    inhibitor.setPlaying(true);  // still the same playing: not asked again
    EXPECT_EQ(service.logind.calls, 1);
    EXPECT_FALSE(inhibitor.holding());

    inhibitor.setPlaying(false);
    inhibitor.setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return inhibitor.holding(); }));
    EXPECT_EQ(service.logind.calls, 2);
}

// The player's wiring, against the fake logind: a tone to play and the player's defaults in a
// folder of the test's own.
class PlayerSleep : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        ASSERT_TRUE(service.registered);
    }
    // A 16-bit stereo tone of `seconds` at `rate`, as a track of the given id.
    playback::PlayableTrack tone(std::int64_t id, int rate, int seconds) {
        const auto wav = dir / ("tone" + std::to_string(id) + ".wav");
        playback::testing::make_source_wav(
            wav, {.rate = rate, .bits = 16, .channels = 2, .seconds = double(seconds)});
        return playback::testing::fileTrack(id, wav.string(), "wav", rate, 16, 2, seconds * 1000);
    }

    QCoreApplication app{argc, argv};
    LogindService service;
    formats::testing::TempDir dir;
    PlayerDefaults defaults{dir / "player.json"};
};

// Playing takes the lock, and detaching while playing (a change of library source, a restart of
// the local server) releases it, though the engine's "stopped" then reaches no socket.
TEST_F(PlayerSleep, HeldWhilePlayingAndDetachReleasesIt) {
    playback::testing::ManualClock clock;
    playback::testing::FakeAudioSystem audio(clock, 512);
    audio.setDefault(audio.add(playback::testing::usbConverter()));
    PlayerAgent agent({.name = "Test",
                       .clock = &clock,
                       .deviceWatchInterval = std::nullopt,
                       .sleepBus = QDBusConnection::sessionBus()},
                      defaults, audio);
    kit::ServerSocket socket(QUrl("ws://127.0.0.1:1/ws"));
    agent.attach(socket, kit::QuilletServer(QUrl("http://127.0.0.1:1"), nullptr), "This Computer");

    agent.playback().load(tone(1, 44100, 2), 0, true);
    ASSERT_TRUE(pumpUntil([&] { return agent.holdingSleep(); }));
    ASSERT_EQ(service.logind.readEnds.size(), 1u);
    EXPECT_FALSE(closedForGood(service.logind.readEnds[0]));

    agent.detach();
    EXPECT_TRUE(pumpUntil([&] { return closedForGood(service.logind.readEnds[0]); }));
    EXPECT_FALSE(agent.holdingSleep());
    // The engine's later reports leave it released.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_FALSE(agent.holdingSleep());
    EXPECT_EQ(agent.playback().output(), nullptr);
}

// Through real ALSA, System Default hangs mid-track as a stopped sound server does (the engine's
// test device, frozen): nothing fails and the device reads as alive, but the output takes nothing
// more and a drop or close does not return. The player reports it once and, while the device
// still hangs, stops on the track, lets the output go, and lets the system sleep again.
TEST_F(PlayerSleep, OutputThatHangsWhilePlayingReleasesIt) {
    playback::testing::AlsaDelaySink sink(dir / "sink", 48000, true, 1);
    playback::AlsaAudioSystem audio;
    PlayerAgent agent({.name = "Test",
                       .outputStallTimeout = std::chrono::seconds(1),
                       .deviceWatchInterval = std::nullopt,
                       .sleepBus = QDBusConnection::sessionBus()},
                      defaults, audio);
    // The device runs again before the agent ends, also when the test failed.
    struct Thaw {
        playback::testing::AlsaDelaySink& sink;
        ~Thaw() { sink.thaw(); }
    } const thaw{sink};
    std::vector<playback::player_events::Error> errors;
    agent.onStandaloneEvent = [&](const playback::PlayerEvent& event) {
        if (const auto* error = std::get_if<playback::player_events::Error>(&event))
            errors.push_back(*error);
    };

    agent.playback().load(tone(1, 48000, 3), 0, true);
    ASSERT_TRUE(pumpUntil(
        [&] { return agent.holdingSleep() && agent.state() == playback::PlayerState::playing; }));
    ASSERT_EQ(service.logind.readEnds.size(), 1u);
    sink.freeze();

    ASSERT_TRUE(pumpUntil([&] { return agent.state() == playback::PlayerState::stopped; }));
    EXPECT_TRUE(pumpUntil([&] { return closedForGood(service.logind.readEnds[0]); }));
    EXPECT_FALSE(agent.holdingSleep());
    EXPECT_EQ(errors, (std::vector<playback::player_events::Error>{
                          {1, "Output device System Default stopped taking audio"}}));
    EXPECT_EQ(agent.lastError(), "Output device System Default stopped taking audio");
    EXPECT_EQ(agent.playback().output(), nullptr);
}

// Without logind the player plays on, holding nothing.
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
