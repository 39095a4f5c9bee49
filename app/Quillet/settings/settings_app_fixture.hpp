#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/fake_launcher_fixture.hpp"
#include "app/Quillet/shell/manual_clock_fixture.hpp"
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"

namespace quillet::app::testing {

// Built-in speakers: uid "speakers", shared output, ReplayGain on by default.
playback::testing::FakeDevice builtInSpeakers();

// An app model for the settings tabs: this computer's player on a fake audio system with a USB
// converter (the system default) and built-in speakers, a stub HTTP server standing in for the
// server the app carries (its launches recorded by a fake launcher), a stub WebSocket server and
// a DNS-SD platform whose finds the test reports.
class SettingsApp {
  public:
    SettingsApp();
    ~SettingsApp();

    AppModel& model() { return *model_; }
    // Starts the model and waits until it is connected.
    bool connect();
    // Reports the servers as found on the network and waits until the model lists them.
    bool discover(const std::vector<kit::DiscoveredServer>& servers);
    // Answers /api/info with this track count and scanning flag from now on.
    void info(std::int64_t trackCount, bool scanning);
    QString base() const;

    QTemporaryDir dir;
    playback::testing::ManualClock playerClock;
    playback::testing::FakeAudioSystem audio{playerClock};
    playback::DeviceId usb{};
    playback::DeviceId speakers{};
    player::PlayerDefaults defaults{dir.filePath("player.json").toStdString()};
    std::unique_ptr<player::PlayerAgent> player;
    std::unique_ptr<AppSettings> settings;
    kit::testing::StubHttpServer http;
    kit::testing::StubWebSocketServer ws;
    std::shared_ptr<kit::testing::FakeDnsSd> dnssd = std::make_shared<kit::testing::FakeDnsSd>();
    FakeLauncher* launcher = nullptr;

  private:
    std::unique_ptr<AppModel> model_;
};

}  // namespace quillet::app::testing
