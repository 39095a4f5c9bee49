#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>
#include <QUrl>

#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"
#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/server_event.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"
#include "app/QuilletPlayer/sleep_inhibitor.hpp"

namespace quillet::kit {
class ServerSocket;
}

namespace quillet::player {

// Makes this computer a player of the server's player protocol: announces itself with
// "player.hello" on every connection, carries out the player commands of its zone on its
// playback engine, and reports the engine's events back ("player.state", "player.needNext",
// "player.trackStarted", "player.trackEnded", "player.error"). It also holds the output settings
// (device, exclusive mode, ReplayGain per device, equaliser), keeps them in the player defaults
// and hands them to the engine.
//
// Thread: lives on the Qt thread that made it (the main thread); every member is used there.
// Engine events arrive on the engine's threads and are handled later on that thread. Only
// stream addresses on the attached server's own origin (http or https) are played: a server
// message never makes the player open a local file or another host.
class PlayerAgent {
  public:
    struct Options {
        std::string name;
        std::string kind = "mac";
        std::string idPrefix = "mac-";
        // Where the engine's time comes from and how often it ticks (tests use a manual clock).
        playback::Clock* clock = nullptr;
        std::optional<std::chrono::milliseconds> tickInterval = std::chrono::milliseconds(50);
        // How long the output may take nothing while playing before it counts as failed.
        std::chrono::milliseconds outputStallTimeout = playback::PlaybackEngine::kStallTimeout;
        // How often the device list is read again, so that a chosen device that comes back is
        // used again and a device that goes away is left; none: only on `devicesChanged`.
        std::optional<std::chrono::milliseconds> deviceWatchInterval = std::chrono::seconds(2);
        // The bus on which logind is asked to hold off idle sleep; the system bus when none.
        std::optional<QDBusConnection> sleepBus = std::nullopt;
    };

    PlayerAgent(Options options, PlayerDefaults& defaults, playback::AudioSystem& audio);
    ~PlayerAgent();
    PlayerAgent(const PlayerAgent&) = delete;
    PlayerAgent& operator=(const PlayerAgent&) = delete;

    // Binds to a freshly opened socket and sends "player.hello"; stops the engine first when
    // the server differs from the last one.
    void attach(kit::ServerSocket& socket, const kit::QuilletServer& server, std::string location);
    // Stops the engine, drops the socket and lets the system sleep again.
    void detach();
    // Carries out one server event (the player commands; everything else is ignored).
    void handle(const kit::ServerEvent& event);

    // Reads the device list again (when the system's devices changed) and applies the settings.
    void devicesChanged();
    void refreshDevices();
    void applySettings();
    void setReplayGain(std::optional<bool> on);
    void setEQ(const playback::EQSettings& eq);
    void setDeviceUID(std::optional<std::string> uid);
    void setExclusive(bool exclusive);

    const std::string& playerId() const { return playerId_; }
    const std::string& name() const { return name_; }
    const std::string& kind() const { return kind_; }
    const std::vector<playback::AudioDevice>& devices() const { return devices_; }
    const std::optional<playback::SignalPath>& signalPath() const { return signalPath_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    playback::PlayerState state() const { return state_; }
    // Idle sleep is held off (logind granted the lock).
    bool holdingSleep() const { return sleep_.holding(); }
    const std::optional<std::string>& deviceUID() const { return deviceUID_; }
    bool exclusive() const { return exclusive_; }
    const std::map<std::string, bool>& replayGainOverrides() const { return replayGainOverrides_; }
    const playback::EQSettings& eq() const { return eq_; }
    playback::PlaybackEngine& playback() { return *engine_; }

    std::optional<playback::AudioDevice> currentDevice() const;
    std::optional<playback::OutputRoute> currentRoute() const;
    bool replayGain() const;

    // Called after an observed property changed to a different value.
    std::function<void()> onChange;
    // When set, engine events go here instead of to the server.
    std::function<void(const playback::PlayerEvent&)> onStandaloneEvent;
    // Plays a track from a local file instead of the stream when it gives a path.
    std::function<std::optional<std::string>(std::int64_t trackId)> localFile;

  private:
    std::vector<playback::AudioDevice> namedDevices() const;
    void save();
    void handleEngineEvent(const playback::PlayerEvent& event);
    std::optional<playback::PlayableTrack> playable(const kit::schemas::Track& track,
                                                    const std::string& url);
    void send(kit::JsonValue::Object message);
    void changed();

    std::string playerId_;
    std::string name_;
    std::string kind_;
    PlayerDefaults& defaults_;
    playback::AudioSystem& audio_;
    std::vector<playback::AudioDevice> devices_;
    std::optional<playback::SignalPath> signalPath_;
    std::optional<std::string> lastError_;
    playback::PlayerState state_ = playback::PlayerState::stopped;
    std::optional<std::string> deviceUID_;
    bool exclusive_ = true;
    std::map<std::string, bool> replayGainOverrides_;
    playback::EQSettings eq_;
    kit::ServerSocket* socket_ = nullptr;
    std::optional<kit::QuilletServer> server_;
    std::string location_ = "This Computer";

    // Idle sleep is held off while the player plays.
    SleepInhibitor sleep_;
    // Receives the engine's events on this object's thread; destroyed after the engine.
    QObject context_;
    QTimer* deviceWatch_ = nullptr;          // a child of `context_`
    std::optional<std::string> defaultUID_;  // the system's default output at the last look
    playback::NetworkThread network_;
    std::unique_ptr<playback::PlaybackEngine> engine_;
};

// Whether `url` may be played for `server`: http or https on the server's own scheme, host and
// port.
bool isServerStreamURL(const QUrl& url, const QUrl& serverBase);

}  // namespace quillet::player
