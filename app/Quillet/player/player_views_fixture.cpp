/*
 * Builds an AppModel whose servers, clock, launcher and audio system are all under a test's
 * control, and offers waits on its progress. The constructor wires the parts but does not start
 * the model; connect does that. The model owns its clock while the rig keeps a plain pointer to
 * it, which finishConnecting uses to move time on. Zone commands are read back from the frames
 * that the WebSocket stub received.
 */
#include "app/Quillet/player/player_views_fixture.hpp"

#include <QJsonDocument>

#include "app/PlaybackKit/output/transport.hpp"
#include "app/Quillet/shell/fake_launcher_fixture.hpp"
#include "app/Quillet/shell/fake_now_playing_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app::testing {

namespace {

// The audio system with a USB converter as its default output.
playback::AudioSystem& withConverter(playback::testing::FakeAudioSystem& audio) {
    // Returns its argument so that the converter can be made the default within the initializer
    // list, before the player agent is constructed.
    audio.setDefault(audio.add(playback::testing::usbConverter()));
    return audio;
}

QByteArray infoJson() {
    kit::schemas::ServerInfo info;
    info.name = "Studio";
    info.serverId = "srv-studio";
    info.apiVersion = 1;
    info.version = "1.0.0";
    return QByteArray::fromStdString(kit::encode_json(info));
}

constexpr std::chrono::seconds kWait{60};

}  // namespace

PlayerViewsRig::PlayerViewsRig()
    : player_({.name = "Studio", .clock = &playerClock}, defaults_, withConverter(audio)) {
    kit::testing::StubReply info;
    info.body = infoJson();
    http.on("GET", "/api/info", info);
    // The supervisor gets the stub's port, so the server it believes it launched is the HTTP stub
    // with the reply set above.
    const auto port = static_cast<quint16>(http.baseURL().port());
    auto clock = std::make_unique<ManualClock>();
    // Taken before the move below, after which the local pointer is null.
    clock_ = clock.get();
    // The socket factory ignores the URL it is asked for and connects to `ws`. It captures this
    // rig, so the model must not outlive it.
    model_ = std::make_unique<AppModel>(AppModelParts{
        .settings = settings,
        .player = player_,
        .supervisor = std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = "/opt/quillet-server", .hostName = "Studio"},
            std::make_unique<FakeLauncher>(), port),
        .clock = std::move(clock),
        .session = std::make_shared<kit::RestSession>(),
        .nowPlaying = std::make_unique<FakeNowPlaying>(),
        .browser = std::make_unique<kit::ServerBrowser>(dnssd),
        .hostName = "Studio",
        .defaultMusicFolder = "/home/me/Music",
        .makeSocket = [this](const QUrl&) { return std::make_unique<kit::ServerSocket>(ws.url()); },
    });
}

PlayerViewsRig::~PlayerViewsRig() {
    // The model goes first, while the stubs and the player handed to it still exist; clock_
    // dangles from here on.
    model_.reset();
}

bool PlayerViewsRig::connect() {
    model_->start();
    return kit::testing::waitUntil(
        [&] {
            // Both are required, as the status alone does not say that the socket is open. The
            // manual clock is not moved here.
            return model_->status() == AppModel::Status::Connected && model_->socketConnected();
        },
        kWait);
}

QString PlayerViewsRig::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(http.baseURL().port());
}

std::vector<QJsonObject> PlayerViewsRig::zoneCommands() const {
    std::vector<QJsonObject> commands;
    for (const auto& frame : ws.received()) {
        // A frame that is not a JSON object gives an empty object, which the type test then skips.
        QJsonObject object = QJsonDocument::fromJson(frame).object();
        if (object.value("type") != "zone.command") continue;
        object.remove("type");
        commands.push_back(object);
    }
    return commands;
}

bool PlayerViewsRig::waitForCommands(std::size_t count) const {
    // More than `count` commands also satisfy the wait, so an exact number has to be checked
    // afterwards.
    return kit::testing::waitUntil([&] { return zoneCommands().size() >= count; }, kWait);
}

bool PlayerViewsRig::finishConnecting() {
    const auto pollInterval = std::chrono::milliseconds(150);
    return kit::testing::waitUntil(
        [&] {
            // True covers failure as well as success, so the caller still has to look at the
            // status. The model must already have been started.
            if (model_->status() != AppModel::Status::Connecting) return true;
            // The next try once the last one has its answer.
            if (!clock_->idle()) clock_->advance(pollInterval);
            return false;
        },
        kWait);
}

playback::DeviceId PlayerViewsRig::plugDevice(const std::string& name) {
    playback::testing::FakeDevice device;
    // The uid is fixed whatever the name, and the default output stays as it was.
    device.uid = "named";
    device.name = name;
    device.transportType = playback::transport::kUSB;
    return audio.add(device);
}

}  // namespace quillet::app::testing
