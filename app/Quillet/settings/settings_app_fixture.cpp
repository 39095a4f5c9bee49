/*
 * Wires a complete app model to fakes for the settings tests. The constructor builds the audio
 * devices, the player and the settings first, then hands them to the model together with a
 * supervisor and a socket factory that lead to the stub servers. The model stays idle until
 * connect() starts it, and info() changes what the stub server answers.
 */
#include "app/Quillet/settings/settings_app_fixture.hpp"

#include "app/PlaybackKit/output/transport.hpp"
#include "app/Quillet/shell/fake_now_playing_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app::testing {

playback::testing::FakeDevice builtInSpeakers() {
    playback::testing::FakeDevice device;
    device.uid = "speakers";
    device.name = "Built-in Speakers";
    device.transportType = playback::transport::kBuiltIn;
    return device;
}

SettingsApp::SettingsApp() {
    usb = audio.add(playback::testing::usbConverter());
    speakers = audio.add(builtInSpeakers());
    audio.setDefault(usb);
    player = std::make_unique<player::PlayerAgent>(
        player::PlayerAgent::Options{.name = "Studio", .clock = &playerClock}, defaults, audio);
    settings = std::make_unique<AppSettings>(dir.filePath("settings.json"));
    // The answer to /api/info is in place before the model exists, so a connection made at once
    // already finds one.
    info(12, false);
    auto fakeLauncher = std::make_unique<FakeLauncher>();
    // The raw pointer is taken before the launcher moves into the supervisor. The model's parts
    // own it from then on, so it is valid only while they keep it.
    launcher = fakeLauncher.get();
    model_ = std::make_unique<AppModel>(AppModelParts{
        .settings = *settings,
        .player = *player,
        .supervisor = std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = "/opt/quillet-server", .hostName = "Studio"},
            std::move(fakeLauncher), static_cast<quint16>(http.baseURL().port())),
        .clock = std::make_unique<ManualClock>(),
        .session = std::make_shared<kit::RestSession>(),
        .nowPlaying = std::make_unique<FakeNowPlaying>(),
        .browser = std::make_unique<kit::ServerBrowser>(dnssd),
        .hostName = "Studio",
        .defaultMusicFolder = "/home/me/Music",
        .makeSocket = [this](const QUrl&) { return std::make_unique<kit::ServerSocket>(ws.url()); },
    });
}

SettingsApp::~SettingsApp() {
    // The socket factory given to the model captures this object, so the model ends while the stub
    // servers are still alive.
    model_.reset();
}

bool SettingsApp::connect() {
    model_->start();
    // The connected status alone does not end the wait; tests also read the server's info, which
    // must have arrived.
    return kit::testing::waitUntil([&] {
        return model_->status() == AppModel::Status::Connected && model_->info().has_value();
    });
}

bool SettingsApp::discover(const std::vector<kit::DiscoveredServer>& servers) {
    // A refused announcement returns false without waiting. The wait compares counts: two
    // announced servers need two listed.
    return dnssd->announce(servers) &&
           kit::testing::waitUntil([&] { return model_->discovered().size() == servers.size(); });
}

void SettingsApp::info(std::int64_t trackCount, bool scanning) {
    kit::schemas::ServerInfo info;
    info.name = "Studio";
    info.serverId = "srv-studio";
    info.trackCount = trackCount;
    info.albumCount = 3;
    info.apiVersion = 1;
    info.version = "1.0.0";
    info.scanning = scanning;
    http.on("GET", "/api/info", {.body = QByteArray::fromStdString(kit::encode_json(info))});
}

QString SettingsApp::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(http.baseURL().port());
}

}  // namespace quillet::app::testing
