// The app model with the real quillet-server of this build, launched by its supervisor as the
// app does: it connects, this computer's player zone appears, and a play command reaches the
// server's state of that zone.
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/fake_now_playing_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"
#include "app/QuilletUI/now_playing_center.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using formats::testing::quote;
using formats::testing::run;
using testing::application;
using testing::readText;
using testing::waitUntil;

class AppModelServerTest : public ::testing::Test {
  protected:
    AppModelServerTest() {
        audio_.setDefault(audio_.add(playback::testing::usbConverter()));
        const std::string music = dir_.filePath("music").toStdString();
        run("mkdir -p " + quote(music) + " && sox -n -r 44100 -b 16 -c 2 " +
            quote(music + "/01.flac") + " synth 4 sine 440 && metaflac --set-tag=TITLE=One " +
            "--set-tag=ARTIST=Band --set-tag=ALBUM=Record " + quote(music + "/01.flac"));
        settings_.setLocalMusicFolder(QString::fromStdString(music));
    }

    // The model, publishing what plays on `display`.
    AppModel& makeModel(
        std::unique_ptr<NowPlayingDisplay> display = std::make_unique<testing::FakeNowPlaying>()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dir_.filePath("data"));
        environment.insert("QUILLET_BONJOUR", "0");
        environment.remove("QUILLET_DATA_DIR");
        model_ = std::make_unique<AppModel>(AppModelParts{
            .settings = settings_,
            .player = player_,
            .supervisor = std::make_unique<ServerSupervisor>(
                SupervisorSetup{.executable = QUILLET_SERVER_BINARY,
                                .environment = environment,
                                .logFile = logFile(),
                                .hostName = "Test Computer"},
                std::make_unique<ChildProcessLauncher>(), freePort()),
            .clock = std::make_unique<EventLoopClock>(),
            .session = std::make_shared<kit::RestSession>(),
            .nowPlaying = std::move(display),
            .browser =
                std::make_unique<kit::ServerBrowser>(std::make_shared<kit::testing::FakeDnsSd>()),
            .hostName = "Test Computer",
            .defaultMusicFolder = "/nonexistent",
        });
        return *model_;
    }

    // Starts the model and waits until this computer's zone is online on the server.
    void connectToOwnZone(AppModel& m) {
        m.start();
        ASSERT_TRUE(waitUntil([&] { return m.status() != AppModel::Status::Connecting; }, 60s))
            << readText(logFile()).toStdString();
        ASSERT_EQ(m.status(), AppModel::Status::Connected) << m.failure().toStdString();
        ASSERT_TRUE(
            waitUntil([&] { return m.socketConnected() && m.zone() && m.zone()->playerOnline; }));
    }

    static quint16 freePort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    QString logFile() const { return dir_.filePath("state/quillet/server.log"); }

    // The catalogue's tracks, once the scan has found them.
    std::vector<kit::schemas::Track> tracks() {
        std::vector<kit::schemas::Track> found;
        waitUntil(
            [&] {
                std::optional<bool> answered;
                model_->server().tracks(kit::ListQuery{}, [&](auto page) {
                    if (page) found = page->items;
                    answered = true;
                });
                waitUntil([&] { return answered.has_value(); }, 10s);
                return !found.empty();
            },
            60s);
        return found;
    }

    // First: the player needs the application object.
    QCoreApplication& application_ = application();
    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.json")};
    playback::testing::ManualClock playerClock_;
    playback::testing::FakeAudioSystem audio_{playerClock_};
    player::PlayerDefaults defaults_{dir_.filePath("player.json").toStdString()};
    player::PlayerAgent player_{
        {.name = "Test Computer", .clock = &playerClock_}, defaults_, audio_};
    std::unique_ptr<AppModel> model_;
};

TEST_F(AppModelServerTest, ConnectsShowsItsOwnZoneAndPlaysOnTheServer) {
    AppModel& m = makeModel();
    connectToOwnZone(m);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m.serverName(), "Test Computer");
    EXPECT_EQ(m.zone()->id, player_.playerId());

    const auto found = tracks();
    ASSERT_EQ(found.size(), 1u);
    m.play(found, 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto* zone = m.zone();
        return zone && zone->currentTrack && zone->currentTrack->id == found[0].id;
    }));
    ASSERT_TRUE(waitUntil([&] { return m.queue() && m.queue()->items.size() == 1; }));
    EXPECT_EQ(m.queue()->zoneId, player_.playerId());

    const qint64 pid = m.supervisor().pid();
    model_.reset();
    EXPECT_FALSE(testing::processExists(pid));
    EXPECT_TRUE(readText(logFile()).contains("shutting down"));
}

// The desktop's now-playing controls on a private session bus: playerctl reads what the zone
// plays, and its pause reaches the server as a zone command. Runs only with a session bus (ctest
// starts it under dbus-run-session).
TEST_F(AppModelServerTest, NowPlayingShowsTheZoneAndItsControlsReachTheServer) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    ui::NowPlayingCenter center;
    AppModel& m = makeModel(std::make_unique<CenterNowPlaying>(center));
    connectToOwnZone(m);
    if (HasFatalFailure()) return;
    const auto found = tracks();
    ASSERT_EQ(found.size(), 1u);
    m.play(found, 0);

    // playerctl asks over the bus, which this thread answers: wait with the event loop running.
    auto playerctl = [](const QStringList& arguments) {
        QProcess process;
        process.start("playerctl", QStringList{"--player=quillet"} + arguments);
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            return playerctl({"metadata", "--format", "{{title}} / {{artist}}"}) == "One / Band";
        },
        60s));
    playerctl({"pause"});
    EXPECT_TRUE(waitUntil(
        [&] { return m.zone() && m.zone()->state == kit::schemas::PlayState::paused; }, 60s));
}

}  // namespace
}  // namespace quillet::app
