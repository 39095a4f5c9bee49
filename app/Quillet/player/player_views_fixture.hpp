#pragma once

#include <memory>
#include <vector>

#include <QJsonObject>
#include <QTemporaryDir>

#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/manual_clock_fixture.hpp"
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"

namespace quillet::app::testing {

// An app model for the player views: a stub HTTP server that plays the app's own local server
// (launched by a fake launcher), a stub WebSocket server that records the zone commands, and a
// player on a fake audio system with one USB converter as the default output.
class PlayerViewsRig {
  public:
    PlayerViewsRig();
    ~PlayerViewsRig();
    PlayerViewsRig(const PlayerViewsRig&) = delete;
    PlayerViewsRig& operator=(const PlayerViewsRig&) = delete;

    // Connects and waits until the socket is open; false when it did not open in time.
    bool connect();
    AppModel& model() { return *model_; }
    player::PlayerAgent& player() { return player_; }
    const std::string& ownId() const { return player_.playerId(); }
    QString base() const;

    // The zone commands the socket carried, without "type", in order.
    std::vector<QJsonObject> zoneCommands() const;
    // Waits until `count` zone commands have arrived; false when they did not.
    bool waitForCommands(std::size_t count) const;
    // Moves the model's poll clock on until the connection attempt has ended (connected or
    // failed); false when it did not end in time.
    bool finishConnecting();
    // Plugs in an output device named `name` (over USB) beside the converter.
    playback::DeviceId plugDevice(const std::string& name);

    kit::testing::StubHttpServer http;
    kit::testing::StubWebSocketServer ws;
    QTemporaryDir dir;
    AppSettings settings{dir.filePath("settings.json")};
    playback::testing::ManualClock playerClock;
    playback::testing::FakeAudioSystem audio{playerClock};
    // The model's DNS-SD platform: the test reports the servers it finds.
    std::shared_ptr<kit::testing::FakeDnsSd> dnssd = std::make_shared<kit::testing::FakeDnsSd>();

  private:
    player::PlayerDefaults defaults_{dir.filePath("player.json").toStdString()};
    player::PlayerAgent player_;
    ManualClock* clock_ = nullptr;  // the model's
    std::unique_ptr<AppModel> model_;
};

}  // namespace quillet::app::testing
