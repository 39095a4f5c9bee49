// The app model with stub servers: a local HTTP server for the REST calls, a local WebSocket
// server for the socket, a fake launcher for the server the app carries and a manual clock for
// the readiness poll.
#include "app/Quillet/shell/app_model.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/Quillet/shell/fake_launcher_fixture.hpp"
#include "app/Quillet/shell/fake_now_playing_fixture.hpp"
#include "app/Quillet/shell/manual_clock_fixture.hpp"
#include "app/Quillet/shell/sidebar_model.hpp"
#include "app/Quillet/shell/source_footer_model.hpp"
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::schemas::PlayState;
using kit::testing::StubReply;
using kit::testing::waitUntil;
namespace ev = kit::events;
namespace zc = kit::zone_commands;

// gtest takes ownership of the environment and sets it up before the first test runs. The
// registration has to happen during static initialization, so its result is kept in a variable
// that nothing reads.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

// The counts are fixed because tests assert them, both as numbers and in the footer's text; only
// the name tells one reply from another. The body goes through the kit's own encoder, so it has
// the form that the model's client decodes.
QByteArray infoJson(const std::string& name) {
    kit::schemas::ServerInfo info;
    info.name = name;
    info.serverId = "srv-" + name;
    info.trackCount = 12;
    info.albumCount = 3;
    info.apiVersion = 1;
    info.version = "1.0.0";
    return QByteArray::fromStdString(kit::encode_json(info));
}

// The queue holds no items. Tests recognise a reply by its zone id and version, which is enough to
// see which reload was applied.
QByteArray queueJson(const std::string& zoneId, std::int64_t version) {
    kit::schemas::Queue queue;
    queue.zoneId = zoneId;
    queue.version = version;
    return QByteArray::fromStdString(kit::encode_json(queue));
}

// The default duration is 200 s. Position tests pass a shorter one, such as 31'000, when they want
// the cap at the track's end to take effect.
kit::schemas::Track track(std::int64_t id, std::int64_t durationMs = 200'000) {
    kit::schemas::Track t;
    t.id = id;
    t.title = "Track " + std::to_string(id);
    t.durationMs = durationMs;
    t.available = true;
    return t;
}

// The zone has no current track, so its position has no cap until a test adds one. Two states
// built with the default `queueVersion` look like the same queue, so the second one causes no
// queue reload.
kit::schemas::ZoneState zoneState(const std::string& id, PlayState state = PlayState::stopped,
                                  std::int64_t positionMs = 0, std::int64_t queueVersion = 1) {
    kit::schemas::ZoneState zone;
    zone.id = id;
    zone.name = "Zone " + id;
    zone.playerId = id;
    zone.state = state;
    zone.positionMs = positionMs;
    zone.queueVersion = queueVersion;
    return zone;
}

// Comparing objects instead of raw frames makes the order of the keys irrelevant. A frame that is
// not a JSON object gives an empty object, whose "type" equals no string, so callers can filter
// without checking for errors.
QJsonObject parsed(const QByteArray& frame) {
    return QJsonDocument::fromJson(frame).object();
}

// Builds a model on stubs. `http_` plays both the launched local server and any remote one,
// because the supervisor is given its port; `ws_` listens separately and is reached through
// `makeSocket`. Tests either call `model()` and adjust the fakes before `start()`, or call
// `connected()` to begin with an open socket. Much of the work is asynchronous, so its results are
// awaited with `waitUntil`, while checks without a wait pin down what happens inside the call
// itself.
class AppModelTest : public ::testing::Test {
  protected:
    // The player gets an output device, and the info reply is in place before a model can probe
    // for it. A test that needs another reply registers it again for the same path, and the later
    // one counts.
    AppModelTest() {
        audio_.setDefault(audio_.add(playback::testing::usbConverter()));
        http_.on("GET", "/api/info", {.body = infoJson("Studio")});
    }

    // The model keeps references to `settings_` and `player_`, and its destructor detaches the
    // player and closes the socket. It therefore has to go while those members and the stubs are
    // still alive.
    ~AppModelTest() override { model_.reset(); }

    // Creates the model without starting it, so a test can still change the fakes, for example set
    // `launcher_->failure`. With the default limits the readiness poll makes 100 attempts, 150 ms
    // apart.
    AppModel& model(ReadinessPoll::Limits limits = {}) {
        auto launcher = std::make_unique<testing::FakeLauncher>();
        // The pointer is taken before the move, which leaves the local `unique_ptr` null. The same
        // is done for the clock and the display; the model owns these objects from then on, so the
        // pointers are good only as long as `model_` lives.
        launcher_ = launcher.get();
        auto clock = std::make_unique<testing::ManualClock>();
        clock_ = clock.get();
        auto nowPlaying = std::make_unique<testing::FakeNowPlaying>();
        nowPlaying_ = nowPlaying.get();
        model_ = std::make_unique<AppModel>(AppModelParts{
            .settings = settings_,
            .player = player_,
            .supervisor = std::make_unique<ServerSupervisor>(
                SupervisorSetup{.executable = "/opt/quillet-server", .hostName = "Studio"},
                std::move(launcher), port()),
            .clock = std::move(clock),
            .session = std::make_shared<kit::RestSession>(),
            .nowPlaying = std::move(nowPlaying),
            .browser = std::make_unique<kit::ServerBrowser>(dnssd_),
            .hostName = "Studio",
            .defaultMusicFolder = "/home/me/Music",
            .makeSocket =
                [this](const QUrl& url) {
                    // The address that the model asked for is recorded, but the socket goes to the
                    // WebSocket stub, which has its own port. The size of `socketUrls_` is thus
                    // the number of sockets the model has opened.
                    socketUrls_.push_back(url);
                    return std::make_unique<kit::ServerSocket>(ws_.url());
                },
            .pollLimits = limits,
        });
        return *model_;
    }

    // `QUrl::port()` returns an int, while the supervisor takes a 16-bit port. Handing it the
    // stub's port makes the readiness probe of the "launched" server reach `http_`.
    quint16 port() const { return static_cast<quint16>(http_.baseURL().port()); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Connects and waits until the socket is open.
    AppModel& connected() {
        // A model returned from here has finished its first connection, so both change counters
        // stand at 1. Later tests count on from that value.
        AppModel& m = model();
        m.start();
        // The status becomes Connected before the socket is open, so both are awaited.
        // `EXPECT_TRUE` is used because the fatal `ASSERT_TRUE` works only in functions that
        // return void.
        EXPECT_TRUE(waitUntil(
            [&] { return m.status() == AppModel::Status::Connected && m.socketConnected(); }));
        return m;
    }

    int requestsTo(const QByteArray& method, const QByteArray& path) const {
        int count = 0;
        for (const auto& request : http_.requests()) {
            count += request.method == method && request.path() == path;
        }
        return count;
    }

    QByteArray queuePath(const std::string& zoneId) const {
        return QByteArray("/api/zones/") + QByteArray::fromStdString(zoneId) + "/queue";
    }

    // The player's own frames, such as its hello, share the socket and are filtered out. The order
    // of arrival is kept, so a test can compare the result with a list of expected commands.
    std::vector<QJsonObject> zoneCommands() const {
        std::vector<QJsonObject> commands;
        for (const auto& frame : ws_.received()) {
            QJsonObject object = parsed(frame);
            if (object.value("type") == "zone.command") commands.push_back(object);
        }
        return commands;
    }

    // This computer's zone has the same id as its player, so this is also the current zone id
    // while no zone is selected.
    const std::string& ownId() const { return player_.playerId(); }

    // The declaration order matters: the settings and the defaults need the directory, the audio
    // system needs the player's clock, and the player needs both the defaults and the audio
    // system. `model_` comes last and so is destroyed before the things it refers to.
    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.json")};
    playback::testing::ManualClock playerClock_;
    playback::testing::FakeAudioSystem audio_{playerClock_};
    player::PlayerDefaults defaults_{dir_.filePath("player.json").toStdString()};
    player::PlayerAgent player_{{.name = "Studio", .clock = &playerClock_}, defaults_, audio_};
    kit::testing::StubHttpServer http_;
    kit::testing::StubWebSocketServer ws_;
    // Shared with the browser inside the model, so that a test can feed in discovery results and
    // ask whether browsing has begun.
    std::shared_ptr<kit::testing::FakeDnsSd> dnssd_ = std::make_shared<kit::testing::FakeDnsSd>();
    // This pointer and the two below are null until `model()` has run; `connected()` runs it too.
    testing::FakeLauncher* launcher_ = nullptr;
    testing::ManualClock* clock_ = nullptr;
    testing::FakeNowPlaying* nowPlaying_ = nullptr;
    std::vector<QUrl> socketUrls_;
    std::unique_ptr<AppModel> model_;
};

// ----- connection

TEST_F(AppModelTest, FirstStartLaunchesTheLocalServerConnectsAndAnnouncesThePlayer) {
    AppModel& m = model();
    // Connecting is also the status of a model that was never started, so a wait for "not
    // Connecting" is meaningful only after `start()`.
    EXPECT_EQ(m.status(), AppModel::Status::Connecting);
    EXPECT_TRUE(m.source().isLocal());
    EXPECT_EQ(m.localMusicFolder(), "/home/me/Music");
    EXPECT_FALSE(m.allowRemote());
    int libraryNotes = 0;
    // Connected before `start()`, so that the rise from 0 to 1 on the first connection is counted.
    QObject::connect(&m, &AppModel::libraryVersionChanged, [&] { ++libraryNotes; });

    m.start();
    EXPECT_TRUE(dnssd_->browsing());
    // The launch happens inside `start()`, so it can be checked without running the event loop.
    // The probe's answer needs the loop and is awaited below.
    ASSERT_EQ(launcher_->requests.size(), 1u);
    EXPECT_EQ(launcher_->requests[0].environment.value("QUILLET_MUSIC_DIR"), "/home/me/Music");
    EXPECT_EQ(launcher_->requests[0].environment.value("QUILLET_BIND"), "127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Connected; }));
    EXPECT_EQ(m.server().baseURL().toString(), base());
    EXPECT_EQ(m.serverName(), "Studio");
    EXPECT_EQ(m.trackCount(), 12);
    EXPECT_EQ(m.libraryVersion(), 1);
    EXPECT_EQ(m.playlistsVersion(), 1);
    EXPECT_EQ(libraryNotes, 1);
    EXPECT_EQ(m.sourceLabel(), "This Computer");
    ASSERT_EQ(socketUrls_.size(), 1u);
    EXPECT_EQ(socketUrls_[0].toString(), QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()));

    // The player sends its hello after the socket has opened, so an open socket alone does not
    // mean that a frame has arrived.
    ASSERT_TRUE(waitUntil([&] { return m.socketConnected() && !ws_.received().empty(); }));
    const QJsonObject hello = parsed(ws_.received().front());
    EXPECT_EQ(hello.value("type"), "player.hello");
    EXPECT_EQ(hello.value("playerId").toString().toStdString(), ownId());
    // connect() cleared the display: nothing plays yet.
    ASSERT_FALSE(nowPlaying_->shown.empty());
    EXPECT_EQ(nowPlaying_->shown.back(), NowPlayingState{});
}

// Walks through the whole poll on a manual clock: 100 requests with 99 pauses of 150 ms between
// them, which is 14'850 ms of simulated time.
TEST_F(AppModelTest, AServerThatNeverAnswersIsAskedAHundredTimesThenNamedWithTheLastError) {
    http_.on("GET", "/api/info", {.status = 503, .body = R"({"error":"warming up"})"});
    AppModel& m = model();
    m.start();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/api/info") == attempt; }));
        // No pause follows the last attempt, so waiting for the clock here would run until the
        // timeout.
        if (attempt == 100) break;
        // The pause begins once the failed reply has been processed. Advancing the clock before
        // that would find no pause to end, and the next request would never be sent.
        ASSERT_TRUE(waitUntil([&] { return !clock_->idle(); })) << attempt;
        EXPECT_EQ(m.status(), AppModel::Status::Connecting);
        clock_->advance(150ms);
    }
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Failed; }));
    // The message has two lines: the address that was tried, then the error of the last attempt,
    // made from the HTTP status and the `error` field of the reply's body.
    EXPECT_EQ(m.failure(), "No answer from " + base() + "\nServer error 503: warming up");
    EXPECT_EQ(clock_->pauses(), std::vector<std::chrono::milliseconds>(99, 150ms));
    EXPECT_EQ(requestsTo("GET", "/api/info"), 100);
    EXPECT_TRUE(socketUrls_.empty());
    EXPECT_EQ(m.libraryVersion(), 0);
}

TEST_F(AppModelTest, ALaunchFailureIsShownWithoutPolling) {
    AppModel& m = model();
    launcher_->failure = "No such file or directory";
    m.start();
    // Checked straight after `start()`: a failed launch ends the attempt within the call, before a
    // probe is sent.
    EXPECT_EQ(m.status(), AppModel::Status::Failed);
    EXPECT_EQ(m.failure(), "Cannot start the bundled server: No such file or directory");
    EXPECT_TRUE(http_.requests().empty());
}

// Another program holding the port answers, but it is not the server the app launched.
TEST_F(AppModelTest, AnAnswerFromAnotherProgramOnThePortDoesNotConnect) {
    // With a single attempt the poll fails after the first answer, so the clock never has to be
    // advanced.
    AppModel& m = model({.attempts = 1});
    // The stub still answers with a valid info reply, but the launched process does not count as
    // the one listening on the port. The answer is therefore rejected, and `info()` must stay
    // empty although the reply could be decoded.
    launcher_->listensAtLaunch = false;
    m.start();
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Failed; }));
    EXPECT_TRUE(m.failure().startsWith("No answer from " + base() + "\nAnother program answers"))
        << m.failure().toStdString();
    EXPECT_FALSE(m.info().has_value());
    EXPECT_TRUE(socketUrls_.empty());
}

TEST_F(AppModelTest, ARetryWhileTheLocalServerRunsDoesNotRelaunchIt) {
    AppModel& m = connected();
    // `connect()` resets the status, the info and the socket before it returns, which the next
    // three checks rely on. The new connection then raises both counters from 1 to 2, while the
    // number of launches stays at 1.
    m.connect();
    EXPECT_EQ(m.status(), AppModel::Status::Connecting);
    EXPECT_FALSE(m.info().has_value());
    EXPECT_FALSE(m.socketConnected());
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Connected; }));
    EXPECT_EQ(launcher_->requests.size(), 1u);
    EXPECT_EQ(m.libraryVersion(), 2);
    EXPECT_EQ(m.playlistsVersion(), 2);
    EXPECT_EQ(socketUrls_.size(), 2u);
}

// Showing the main window again calls start() again: local playback must go on.
TEST_F(AppModelTest, ASecondStartKeepsTheConnection) {
    AppModel& m = connected();
    const int infos = requestsTo("GET", "/api/info");
    m.start();
    // No wait is needed here: a reconnection would already have put the status back to Connecting
    // inside the call.
    EXPECT_EQ(m.status(), AppModel::Status::Connected);
    EXPECT_TRUE(m.socketConnected());
    EXPECT_EQ(requestsTo("GET", "/api/info"), infos);
    EXPECT_EQ(socketUrls_.size(), 1u);
    EXPECT_EQ(ws_.connectionCount(), 1);
    EXPECT_EQ(dnssd_->browsesStarted(), 1);
}

// The first attempt's info request is still on its way when a retry replaces the attempt; its
// late answer must not open a second socket.
TEST_F(AppModelTest, ALateAnswerOfAReplacedAttemptOpensNoSecondSocket) {
    const QByteArray info = infoJson("Studio");
    // The reply announces its full length but carries just the first 10 bytes, so the request
    // stays open until `sendHeld()` delivers the rest.
    http_.on("GET", "/api/info", {.body = info.left(10), .announcedLength = info.size()});
    AppModel& m = model();
    m.start();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/api/info") == 1; }));
    // The retry gets a complete reply at once, while the first request is still being held.
    http_.on("GET", "/api/info", {.body = info});
    m.connect();
    ASSERT_TRUE(waitUntil([&] { return m.socketConnected(); }));
    http_.sendHeld(info.mid(10));
    // Something that must not happen can't be awaited, so the full second passes with the event
    // loop running, which gives the late answer time to arrive. The library counter at 1 then
    // shows that one attempt was applied, not two.
    EXPECT_FALSE(waitUntil([&] { return socketUrls_.size() > 1; }, 1s));
    EXPECT_EQ(ws_.connectionCount(), 1);
    EXPECT_EQ(m.libraryVersion(), 1);
    EXPECT_EQ(m.status(), AppModel::Status::Connected);
}

TEST_F(AppModelTest, ARemoteSourceStopsTheLocalServerAndIsStored) {
    AppModel& m = connected();
    // The remote source points at the same stub, so the source can change without a second HTTP
    // server.
    const auto remote = LibrarySource::remote("Attic NAS", http_.baseURL());
    int sourceNotes = 0;
    QObject::connect(&m, &AppModel::sourceChanged, [&] { ++sourceNotes; });

    m.switchSource(remote);
    ASSERT_EQ(launcher_->processes.size(), 1u);
    EXPECT_EQ(launcher_->processes[0]->terminations.size(), 1u);
    EXPECT_FALSE(m.supervisor().hasProcess());
    // A fresh `AppSettings` reads the file again, so this shows that the source was written to
    // disk and not just held in memory.
    EXPECT_EQ(AppSettings(dir_.filePath("settings.json")).librarySource(), remote);
    ASSERT_TRUE(waitUntil([&] { return m.socketConnected(); }));
    EXPECT_EQ(m.sourceLabel(), "Attic NAS");
    EXPECT_EQ(sourceNotes, 1);
    EXPECT_EQ(launcher_->requests.size(), 1u);
    // The player announces itself on the new connection too.
    ASSERT_TRUE(waitUntil([&] {
        // `ws_` keeps the frames of both connections, so the two hellos are the one from the local
        // source and the one from the remote source.
        return std::ranges::count_if(ws_.received(), [](const QByteArray& frame) {
                   return parsed(frame).value("type") == "player.hello";
               }) == 2;
    }));

    // The same source again changes nothing.
    const int infos = requestsTo("GET", "/api/info");
    m.switchSource(LibrarySource::remote("Attic NAS", http_.baseURL()));
    EXPECT_EQ(m.status(), AppModel::Status::Connected);
    EXPECT_EQ(requestsTo("GET", "/api/info"), infos);
    EXPECT_EQ(sourceNotes, 1);
    // The same address under another name is another source.
    m.switchSource(LibrarySource::remote("Loft", http_.baseURL()));
    // The name is part of a source's identity, so a new name alone is enough to drop the
    // connection and start another.
    EXPECT_EQ(m.status(), AppModel::Status::Connecting);
}

TEST_F(AppModelTest, TheMusicFolderAndRemoteAccessRestartTheLocalServerOnlyForTheLocalSource) {
    AppModel& m = connected();
    int folderNotes = 0;
    QObject::connect(&m, &AppModel::localMusicFolderChanged, [&] { ++folderNotes; });

    m.setLocalMusicFolder("/home/me/Music");  // unchanged: stored, restarted, not notified
    EXPECT_EQ(folderNotes, 0);
    // "x" is the fallback for a missing setting, so getting the folder back proves that it was
    // stored even though its value had not changed.
    EXPECT_EQ(AppSettings(dir_.filePath("settings.json")).localMusicFolder("x"), "/home/me/Music");
    ASSERT_EQ(launcher_->requests.size(), 2u);
    EXPECT_EQ(launcher_->processes[0]->terminations.size(), 1u);

    m.setAllowRemote(true);
    ASSERT_EQ(launcher_->requests.size(), 3u);
    EXPECT_EQ(launcher_->requests[2].environment.value("QUILLET_BIND"), "0.0.0.0");
    EXPECT_TRUE(AppSettings(dir_.filePath("settings.json")).allowRemote());
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Connected; }));

    m.switchSource(LibrarySource::remote("Attic NAS", http_.baseURL()));
    // `switchSource()` has already put the status back to Connecting, so this wait can't be
    // satisfied by the previous connection.
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Connected; }));
    const int infos = requestsTo("GET", "/api/info");
    m.setLocalMusicFolder("/srv/music");
    EXPECT_EQ(folderNotes, 1);
    EXPECT_EQ(AppSettings(dir_.filePath("settings.json")).localMusicFolder("x"), "/srv/music");
    // Still the three launches from before: the start, the folder assignment and the remote access
    // change. With a remote source the folder is stored for later use, and the running connection
    // is left alone.
    EXPECT_EQ(launcher_->requests.size(), 3u);
    EXPECT_EQ(m.status(), AppModel::Status::Connected);
    EXPECT_EQ(requestsTo("GET", "/api/info"), infos);
}

TEST_F(AppModelTest, RefreshingTheLibraryRaisesBothCountersAndReloadsTheInfo) {
    AppModel& m = connected();
    http_.on("GET", "/api/info", {.body = infoJson("Renamed")});
    m.refreshLibrary();
    // Both counters rise inside the call, without waiting for the info reply, so library views can
    // reload at once.
    EXPECT_EQ(m.libraryVersion(), 2);
    EXPECT_EQ(m.playlistsVersion(), 2);
    ASSERT_TRUE(waitUntil([&] { return m.serverName() == "Renamed"; }));

    http_.on("GET", "/api/info", {.status = 500});
    // This event reloads the info and leaves the counters as they are. When the reload fails, the
    // info is cleared instead of keeping the old values.
    m.handle(ev::SourceStatus{});
    ASSERT_TRUE(waitUntil([&] { return !m.info().has_value(); }));
    EXPECT_EQ(m.libraryVersion(), 2);
    http_.on("GET", "/api/info", {.body = infoJson("Back")});
    // A library change raises the library counter from 2 to 3 and leaves the playlists counter at
    // 2, unlike `refreshLibrary()`, which raises both.
    m.handle(ev::LibraryChanged{});
    EXPECT_EQ(m.libraryVersion(), 3);
    EXPECT_EQ(m.playlistsVersion(), 2);
    ASSERT_TRUE(waitUntil([&] { return m.serverName() == "Back"; }));
}

// ----- events, zones and the queue

TEST_F(AppModelTest, HelloAndZoneStatesKeepTheZonesInOrder) {
    AppModel& m = connected();
    http_.on("GET", queuePath(ownId()), {.body = queueJson(ownId(), 1)});
    int zoneNotes = 0;
    QObject::connect(&m, &AppModel::zoneChanged, [&] { ++zoneNotes; });
    EXPECT_EQ(m.zone(), nullptr);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(m.position(std::chrono::system_clock::now()), 0);

    // Over the socket, as the server sends it.
    ws_.sendText(
        QByteArray(R"({"type":"server.hello","apiVersion":1,"zones":[)") +
        QByteArray::fromStdString(kit::encode_json(zoneState("kitchen"))) + "," +
        QByteArray::fromStdString(kit::encode_json(zoneState(ownId(), PlayState::paused))) + "]}");
    ASSERT_TRUE(waitUntil([&] { return m.zones().size() == 2 && m.queue().has_value(); }));
    EXPECT_EQ(m.zones()[0].id, "kitchen");
    ASSERT_NE(m.zone(), nullptr);
    EXPECT_EQ(m.zone()->id, ownId());
    EXPECT_GE(zoneNotes, 1);
    // The hello replaces the zones and causes one queue reload for the current zone. This is the
    // first of the three requests counted further down.
    EXPECT_EQ(requestsTo("GET", queuePath(ownId())), 1);

    // Another zone's state: the zones only.
    const auto receivedAt = m.zoneReceivedAt();
    const auto shown = nowPlaying_->shown.size();
    // Kitchen's queue version jumps from 1 to 9, but it is not the current zone, so its entry is
    // replaced in place and no queue is requested. The unknown garden is added at the end.
    m.handle(ev::ZoneState{zoneState("kitchen", PlayState::playing, 5, 9)});
    m.handle(ev::ZoneState{zoneState("garden")});
    ASSERT_EQ(m.zones().size(), 3u);
    EXPECT_EQ(m.zones()[0].state, PlayState::playing);
    EXPECT_EQ(m.zones()[2].id, "garden");
    EXPECT_EQ(m.zoneReceivedAt(), receivedAt);
    EXPECT_EQ(nowPlaying_->shown.size(), shown);

    // The own zone with the same queue version: no reload; with a new one: a reload.
    auto own = zoneState(ownId(), PlayState::playing, 1000, 1);
    own.currentTrack = track(7);
    own.currentTrack->artwork = "abc";
    m.handle(ev::ZoneState{own});
    EXPECT_EQ(m.zones()[1].state, PlayState::playing);
    EXPECT_TRUE(m.isPlaying());
    // Not a strict comparison, because the system clock may give the same reading for two states
    // that arrive close together.
    EXPECT_GE(m.zoneReceivedAt(), receivedAt);
    ASSERT_EQ(nowPlaying_->shown.size(), shown + 1);
    const NowPlayingState& state = nowPlaying_->shown.back();
    EXPECT_EQ(state.track, own.currentTrack);
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.positionMs, 1000);
    // The artwork id is turned into an address on the connected server, with the size the display
    // asks for.
    EXPECT_EQ(state.artworkUrl, QUrl(base() + "/api/artwork/abc?size=600"));
    own.queueVersion = 2;
    m.handle(ev::ZoneState{own});
    m.handle(ev::QueueChanged{.zoneId = "kitchen", .version = 5});
    m.handle(ev::QueueChanged{.zoneId = ownId(), .version = 2});
    // One request came from the hello, one from the state with queue version 2 and one from the
    // `QueueChanged` of the own zone. The state with the unchanged version and the event for the
    // kitchen add none.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", queuePath(ownId())) == 3; }));
    EXPECT_EQ(requestsTo("GET", queuePath("kitchen")), 0);

    m.handle(ev::Disconnected{});
    EXPECT_FALSE(m.socketConnected());
    // Losing the socket does not end the connection: the status stays Connected, and a later
    // `Connected` event just sets the flag again.
    EXPECT_EQ(m.status(), AppModel::Status::Connected);
    m.handle(ev::Connected{});
    EXPECT_TRUE(m.socketConnected());

    // A reconnection empties zones and queue; the selection stays.
    m.setSelectedZoneId("kitchen");
    m.connect();
    EXPECT_TRUE(m.zones().empty());
    EXPECT_FALSE(m.queue().has_value());
    EXPECT_EQ(m.selectedZoneId(), "kitchen");
}

TEST_F(AppModelTest, ZoneFollowersHearEveryChangeWhileTheyLive) {
    AppModel& m = connected();
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    // The receiver's lifetime bounds the subscription. Once it is destroyed, the callback, which
    // refers to a local variable here, is no longer called.
    m.followZone(receiver.get(), [&] { ++calls; });
    m.handle(ev::ZoneState{zoneState(ownId(), PlayState::playing)});
    // One state may notify more than once, so the test asks for at least one call and compares
    // later counts with the number heard so far.
    EXPECT_GE(calls, 1);
    const int heard = calls;
    receiver.reset();
    m.handle(ev::ZoneState{zoneState(ownId(), PlayState::paused)});
    EXPECT_EQ(calls, heard);
}

TEST_F(AppModelTest, TheSelectedZoneIsTheCurrentOneWithNoFallback) {
    AppModel& m = connected();
    http_.on("GET", queuePath("kitchen"), {.body = queueJson("kitchen", 4)});
    m.handle(ev::Hello{{zoneState("kitchen", PlayState::buffering, 700), zoneState(ownId())}});
    const auto shown = nowPlaying_->shown.size();

    m.setSelectedZoneId("kitchen");
    EXPECT_EQ(m.currentZoneId(), "kitchen");
    ASSERT_NE(m.zone(), nullptr);
    EXPECT_EQ(m.zone()->id, "kitchen");
    EXPECT_TRUE(m.isPlaying());  // buffering counts as playing, but the position stands
    EXPECT_EQ(m.position(m.zoneReceivedAt() + 5s), 700);
    EXPECT_EQ(nowPlaying_->shown.size(), shown + 1);
    ASSERT_TRUE(waitUntil([&] { return m.queue() && m.queue()->zoneId == "kitchen"; }));
    // The same selection again still reloads.
    m.setSelectedZoneId("kitchen");
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", queuePath("kitchen")) == 2; }));

    // The server has not reported this zone. The model then has no zone at all instead of falling
    // back to this computer's, so a command can't end up at a zone that the user did not select.
    m.setSelectedZoneId("attic");
    EXPECT_EQ(m.zone(), nullptr);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(m.position(std::chrono::system_clock::now()), 0);
    // A failed reload of the current zone's queue clears it.
    ASSERT_TRUE(waitUntil([&] { return !m.queue().has_value(); }));

    m.setSelectedZoneId(std::nullopt);
    EXPECT_EQ(m.currentZoneId(), ownId());
}

TEST_F(AppModelTest, OnlyTheNewestQueueReloadApplies) {
    AppModel& m = connected();
    const QByteArray older = queueJson(ownId(), 1);
    // The first reload is held after 5 bytes, so the second one, with version 2, finishes before
    // it.
    http_.on("GET", queuePath(ownId()), {.body = older.left(5), .announcedLength = older.size()});
    m.handle(ev::QueueChanged{.zoneId = ownId(), .version = 1});
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", queuePath(ownId())) == 1; }));
    http_.on("GET", queuePath(ownId()), {.body = queueJson(ownId(), 2)});
    m.handle(ev::QueueChanged{.zoneId = ownId(), .version = 2});
    ASSERT_TRUE(waitUntil([&] { return m.queue() && m.queue()->version == 2; }));
    http_.sendHeld(older.mid(5));
    // The older reply is now complete and valid, yet it must not replace version 2. The condition
    // is watched for the full second, because a wrong update could come at any time after the
    // bytes arrive.
    EXPECT_FALSE(waitUntil([&] { return m.queue()->version != 2; }, 1s));
}

TEST_F(AppModelTest, ThePositionMovesOnlyWhilePlayingAndStopsAtTheTracksEnd) {
    AppModel& m = connected();
    const auto own = [&](PlayState state, std::optional<std::int64_t> durationMs) {
        auto zone = zoneState(ownId(), state, 30'000);
        if (durationMs) zone.currentTrack = track(1, *durationMs);
        return zone;
    };
    // Every case starts at 30'000 ms. While playing, 2'500 ms later gives 32'500, or 31'000 when
    // the track ends there; without a track there is no cap, so 500'000 ms later gives 530'000. A
    // time 1'000 ms before the state arrived gives 29'000. In the other states the position does
    // not move.
    const struct {
        PlayState state;
        std::optional<std::int64_t> durationMs;
        std::chrono::milliseconds later;
        std::int64_t expected;
    } cases[] = {
        {PlayState::paused, 200'000, 10s, 30'000},
        {PlayState::stopped, std::nullopt, 10s, 30'000},
        {PlayState::buffering, 200'000, 10s, 30'000},
        {PlayState::playing, 200'000, 2500ms, 32'500},
        {PlayState::playing, 31'000, 2500ms, 31'000},
        {PlayState::playing, std::nullopt, 500'000ms, 530'000},
        {PlayState::playing, 200'000, -1000ms, 29'000},
    };
    for (const auto& c : cases) {
        m.handle(ev::ZoneState{own(c.state, c.durationMs)});
        // The time is taken relative to the moment the state was received, so the result does not
        // depend on how long the test itself takes.
        EXPECT_EQ(m.position(m.zoneReceivedAt() + c.later), c.expected)
            << static_cast<int>(c.state) << " " << c.later.count();
    }
}

TEST_F(AppModelTest, TheSignalPathIsTheLocalEnginesForTheOwnZoneAndTheReportedOneElsewhere) {
    AppModel& m = connected();
    playback::SignalPath path{.nodes = {{.kind = "source", .title = "FLAC", .detail = "16/44.1"}}};
    // The path goes through text because the zone's field holds the kit's JSON value, while the
    // playback side has its own JSON type.
    auto json = kit::parse_json(playback::toJson(path).dump());
    ASSERT_TRUE(json.has_value());
    auto kitchen = zoneState("kitchen");
    kitchen.signalPath = *json;
    auto own = zoneState(ownId());
    // The own zone reports the same path, so that the empty result below shows that the reported
    // path is ignored for this computer's zone.
    own.signalPath = *json;
    m.handle(ev::Hello{{kitchen, own, zoneState("attic")}});

    EXPECT_EQ(m.signalPath(), std::nullopt);  // nothing played here yet
    m.setSelectedZoneId("kitchen");
    EXPECT_EQ(m.signalPath(), path);
    m.setSelectedZoneId("attic");
    EXPECT_EQ(m.signalPath(), std::nullopt);
    // Valid JSON that does not describe a signal path is treated like no path, not as an error.
    kitchen.signalPath = kit::JsonValue(std::string("not a path"));
    m.handle(ev::ZoneState{kitchen});
    m.setSelectedZoneId("kitchen");
    EXPECT_EQ(m.signalPath(), std::nullopt);
}

// ----- commands

TEST_F(AppModelTest, CommandsGoOutAsZoneCommandFramesForTheCurrentZone) {
    AppModel& m = model();
    m.command(zc::Play{});  // no socket yet: dropped
    m.start();
    ASSERT_TRUE(waitUntil([&] { return m.socketConnected(); }));
    // With the hello already received, the frames that follow are those caused by the calls below.
    ASSERT_TRUE(waitUntil([&] { return !ws_.received().empty(); }));  // the player's hello

    const QString own = QString::fromStdString(ownId());
    // The start index goes out as given: index 1 makes the second track, 12, the first to play. An
    // empty list is not dropped either and still sends a frame.
    m.play({track(11), track(12), track(13)}, 1);
    m.play({}, 0);
    m.enqueue({track(5)}, true);
    m.enqueue({track(6), track(7)}, false);
    m.setSelectedZoneId("kitchen");
    m.command(zc::Seek{.positionMs = 90'000});
    // A press on the desktop's controls takes the same way as `command()` and follows the
    // selection, so it goes to the kitchen.
    EXPECT_TRUE(nowPlaying_->press(zc::Next{}));
    const std::vector<QJsonObject> expected = {
        parsed(R"({"type":"zone.command","zoneId":")" + own.toUtf8() +
               R"(","command":"playTracks","trackIds":[11,12,13],"startIndex":1})"),
        parsed(R"({"type":"zone.command","zoneId":")" + own.toUtf8() +
               R"(","command":"playTracks","trackIds":[],"startIndex":0})"),
        parsed(R"({"type":"zone.command","zoneId":")" + own.toUtf8() +
               R"(","command":"addToQueue","trackIds":[5],"mode":"next"})"),
        parsed(R"({"type":"zone.command","zoneId":")" + own.toUtf8() +
               R"(","command":"addToQueue","trackIds":[6,7],"mode":"end"})"),
        parsed(R"({"type":"zone.command","zoneId":"kitchen","command":"seek","positionMs":90000})"),
        parsed(R"({"type":"zone.command","zoneId":"kitchen","command":"next"})"),
    };
    // Waiting for the exact number also covers the command given before there was a socket: had it
    // been kept and sent later, the list would have seven entries instead of six.
    ASSERT_TRUE(waitUntil([&] { return zoneCommands().size() == expected.size(); }));
    EXPECT_EQ(zoneCommands(), expected);
}

TEST_F(AppModelTest, AFavouriteChangeRaisesBothCountersWhateverTheServerSaid) {
    AppModel& m = connected();
    http_.on("DELETE", "/api/favorites/7", {.status = 500});
    auto favourite = track(7);
    // The mark on the passed track decides the request: a marked track is removed with DELETE, an
    // unmarked one, such as track 8 below, is added with PUT.
    favourite.favorite = true;
    m.toggleFavorite(favourite);
    // The counter goes from 1 to 2 although the server answered with 500. Views then reload and
    // show what the server really holds.
    ASSERT_TRUE(waitUntil([&] { return m.libraryVersion() == 2; }));
    EXPECT_EQ(m.playlistsVersion(), 2);
    EXPECT_EQ(requestsTo("DELETE", "/api/favorites/7"), 1);
    m.toggleFavorite(track(8));
    ASSERT_TRUE(waitUntil([&] { return m.playlistsVersion() == 3; }));
    EXPECT_EQ(requestsTo("PUT", "/api/favorites/8"), 1);
}

// ----- plain state

TEST_F(AppModelTest, EqualAssignmentsNotifyNobodyButTheEditorTargetsAlwaysNotify) {
    AppModel& m = model();
    int notes = 0;
    // These signals have no parameters, so their member pointers share one type and can be listed
    // together. The model is not started, so no connection adds to the count.
    for (auto signal : {&AppModel::focusChanged, &AppModel::libraryVersionChanged,
                        &AppModel::playlistsVersionChanged, &AppModel::tagTargetChanged,
                        &AppModel::albumInfoTargetChanged}) {
        QObject::connect(&m, signal, [&] { ++notes; });
    }
    m.setFocus(kit::ListQuery{});
    m.setLibraryVersion(0);
    m.setPlaylistsVersion(0);
    EXPECT_EQ(notes, 0);
    m.setPlaylistsVersion(4);
    EXPECT_EQ(notes, 1);
    m.setTagTarget(std::nullopt);
    m.setAlbumInfoTarget(std::nullopt);
    m.setAlbumInfoTarget(std::nullopt);
    // One notification came from the playlists counter and three from the editor targets, although
    // each of those was assigned the value it already had.
    EXPECT_EQ(notes, 4);
}

// ----- the sidebar and its source footer on the model

TEST_F(AppModelTest, TheSidebarLoadsOnlyWhenConnectedAndTheFooterFollowsAndSwitchesTheSource) {
    AppModel& m = model();
    SidebarModel sidebar(m);
    SourceFooterModel footer(m);
    http_.on("GET", "/api/playlists", {.body = "[]"});
    // Before the connection this sends nothing. The count of exactly one playlists request further
    // down would be two otherwise.
    sidebar.refresh();
    EXPECT_EQ(footer.statusText(), "Connecting…");
    EXPECT_EQ(footer.sourceName(), "This Computer");

    m.start();
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppModel::Status::Connected; }));
    EXPECT_EQ(footer.statusText(), "12 tracks · 3 albums");
    sidebar.refresh();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/api/playlists") == 1; }));

    dnssd_->results({kit::testing::FakeDnsSd::result("Den")});
    // Discovery takes two steps: a result starts a resolve, and the server gets its menu row once
    // the resolve has delivered host, port and mode.
    ASSERT_TRUE(waitUntil([&] { return dnssd_->runningResolves() == 1; }));
    dnssd_->ready("Den", {.host = "10.0.0.9", .port = 8840, .mode = "nas"});
    ASSERT_TRUE(waitUntil([&] { return footer.menuRows()->count() == 2; }));
    EXPECT_EQ(footer.menuRows()->value(1, "title"), "Den");
    // The index is the menu row: row 0 is this computer and row 1 the discovered server. Choosing
    // it switches the model's source, and the footer follows before the event loop runs again.
    footer.choose(1);
    EXPECT_EQ(m.source(), LibrarySource::remote("Den", QUrl("http://10.0.0.9:8840")));
    EXPECT_EQ(footer.sourceName(), "Den");
    EXPECT_EQ(footer.statusText(), "Connecting…");
    EXPECT_EQ(footer.menuRows()->value(1, "icon"), "checkmark");
}

TEST(DiscoveredServers, OnlyThisComputersOwnLocalServerIsLeftOut) {
    const auto server = [](const char* name, std::optional<QString> mode) {
        return kit::DiscoveredServer{
            .name = name, .url = QUrl("http://10.0.0.2:8840"), .mode = std::move(mode)};
    };
    const std::vector<kit::DiscoveredServer> found = {
        server("Studio", "local"), server("Studio", "nas"), server("Studio", std::nullopt),
        server("Attic", "local")};
    // Name and mode must both match for a server to be left out. The second and third share the
    // name but are not in local mode, and the fourth is local under another name, so those three
    // stay in their order.
    EXPECT_EQ(withoutOwnServer(found, "Studio"),
              (std::vector<kit::DiscoveredServer>{found[1], found[2], found[3]}));
    EXPECT_EQ(withoutOwnServer(found, ""), found);
}

}  // namespace
}  // namespace quillet::app
