#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/PlaybackKit/engine/signal_path.hpp"
#include "app/Quillet/editors/editor_targets.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/connection_attempt.hpp"
#include "app/Quillet/shell/library_source.hpp"
#include "app/Quillet/shell/now_playing_display.hpp"
#include "app/Quillet/shell/poll_clock.hpp"
#include "app/Quillet/shell/server_supervisor.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/server_browser.hpp"
#include "app/QuilletKit/link/server_event.hpp"
#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/list_query.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::player {
class PlayerAgent;
}

namespace quillet::app {

// What the model is made of. The player (this computer's player endpoint) and the settings are
// owned by the caller and outlive the model; the rest is the model's.
struct AppModelParts {
    AppSettings& settings;
    player::PlayerAgent& player;
    std::unique_ptr<ServerSupervisor> supervisor;
    std::unique_ptr<PollClock> clock;
    std::shared_ptr<kit::RestSession> session;
    std::unique_ptr<NowPlayingDisplay> nowPlaying;
    std::unique_ptr<kit::ServerBrowser> browser;
    // This computer's name: its own server, advertised when remote access is allowed, goes by
    // it and is left out of the discovered servers (empty: nothing is left out).
    QString hostName;
    QString defaultMusicFolder;
    // Makes the WebSocket client for a server's /ws address; the plain client when not given.
    std::function<std::unique_ptr<kit::ServerSocket>(const QUrl&)> makeSocket;
    ReadinessPoll::Limits pollLimits{};
};

// The app's one model: which library server the app uses and the connection to it (launching the
// server the app carries when the source is this computer), the server's info, its zones, the
// selected zone's queue, the change counters that the library views reload on, and the commands
// that play music. Views read its properties (an assignment of an equal value notifies nobody,
// except for the editor targets, which always notify) and act only through its functions.
//
// Thread: the main thread only. Server replies and socket events arrive there from the event
// loop; replies that belong to a connection, a zone or a request that was replaced since are
// dropped.
class AppModel : public QObject, public LibraryActions {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes its one model.")

    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY statusChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY sourceChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY infoChanged)
    Q_PROPERTY(qint64 trackCount READ trackCount NOTIFY infoChanged)
    Q_PROPERTY(qint64 albumCount READ albumCount NOTIFY infoChanged)
    Q_PROPERTY(bool socketConnected READ socketConnected NOTIFY socketConnectedChanged)
    Q_PROPERTY(qint64 libraryVersion READ libraryVersion WRITE setLibraryVersion NOTIFY
                   libraryVersionChanged)
    Q_PROPERTY(qint64 playlistsVersion READ playlistsVersion WRITE setPlaylistsVersion NOTIFY
                   playlistsVersionChanged)
    Q_PROPERTY(QString selectedZoneId READ selectedZoneText WRITE selectZoneText NOTIFY
                   selectedZoneIdChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY zoneChanged)
    Q_PROPERTY(QString localMusicFolder READ localMusicFolder WRITE setLocalMusicFolder NOTIFY
                   localMusicFolderChanged)
    Q_PROPERTY(bool allowRemote READ allowRemote WRITE setAllowRemote NOTIFY allowRemoteChanged)

  public:
    enum class Status { Connecting, Connected, Failed };
    Q_ENUM(Status)

    // Reads the source, the music folder and the remote access from the settings.
    explicit AppModel(AppModelParts parts, QObject* parent = nullptr);
    // Shuts down.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // ----- connection (called by the main window)

    // Wires the desktop's media keys and the server browser and connects. Only the first call
    // does anything: showing the main window again keeps the connection, and with it what this
    // computer plays.
    Q_INVOKABLE void start();
    // Drops the current connection (stopping local playback) and starts a new attempt for the
    // current source.
    Q_INVOKABLE void connect();
    // Makes `source` the library source, stores it and reconnects; nothing when it is current.
    void switchSource(const LibrarySource& source);
    // Raises both change counters and reloads the server's info.
    Q_INVOKABLE void refreshLibrary() override;
    // Ends the attempt, detaches the player, closes the socket and stops the local server
    // (waiting for its exit). On quit.
    void shutdown();

    // ----- zones and playing (for the current zone: the selected one, else this computer's)

    // Sends the command over the socket for the current zone; dropped without a socket.
    void command(const kit::ZoneCommand& command) override;
    // Replaces the current zone's queue with the tracks and starts at `startAt` (unchanged).
    void play(const std::vector<kit::schemas::Track>& tracks, std::int64_t startAt) override;
    // Adds the tracks after the playing one (`next`) or at the end of the queue.
    void enqueue(const std::vector<kit::schemas::Track>& tracks, bool next) override;
    // Flips the track's favourite mark on the server; both counters rise once the call ended,
    // whatever its outcome.
    void toggleFavorite(const kit::schemas::Track& track) override;
    // The current zone's position at `at`: extrapolated from its last state while it plays,
    // capped at the track's duration; 0 without a zone.
    std::int64_t position(std::chrono::system_clock::time_point at) const;
    // The zone whose id is the current zone id; none when the server has not reported it.
    const kit::schemas::ZoneState* zone() const override;
    bool isPlaying() const override;
    // Follows `zoneChanged`.
    void followZone(QObject* receiver, std::function<void()> changed) override;
    // This computer's own engine's path for its own zone, else the zone's reported one.
    std::optional<playback::SignalPath> signalPath() const;
    std::string currentZoneId() const;

    // One event of the socket.
    void handle(const kit::ServerEvent& event);

    // ----- state

    Status status() const { return status_; }
    const QString& failure() const { return failure_; }
    const LibrarySource& source() const { return source_; }
    QString sourceLabel() const;
    const kit::QuilletServer& server() const override { return server_; }
    const std::optional<kit::schemas::ServerInfo>& info() const { return info_; }
    QString serverName() const;
    qint64 trackCount() const { return info_ ? info_->trackCount : 0; }
    qint64 albumCount() const { return info_ ? info_->albumCount : 0; }
    const std::vector<kit::schemas::ZoneState>& zones() const { return zones_; }
    const std::optional<kit::schemas::Queue>& queue() const { return queue_; }
    std::chrono::system_clock::time_point zoneReceivedAt() const { return zoneReceivedAt_; }
    bool socketConnected() const { return socketConnected_; }
    const std::vector<kit::DiscoveredServer>& discovered() const { return discovered_; }
    player::PlayerAgent& player() { return player_; }
    ServerSupervisor& supervisor() { return *supervisor_; }

    const std::optional<std::string>& selectedZoneId() const { return selectedZoneId_; }
    // Selects a zone (none: this computer's own); reloads the queue and the now-playing display
    // after every assignment, also of the same zone.
    void setSelectedZoneId(std::optional<std::string> id);

    qint64 libraryVersion() const override { return libraryVersion_; }
    void setLibraryVersion(qint64 version);
    qint64 playlistsVersion() const override { return playlistsVersion_; }
    void setPlaylistsVersion(qint64 version) override;

    const kit::ListQuery& focus() const override { return focus_; }
    void setFocus(const kit::ListQuery& focus) override;
    const std::optional<TagTarget>& tagTarget() const { return tagTarget_; }
    void setTagTarget(std::optional<TagTarget> target) override;
    const std::optional<AlbumInfoTarget>& albumInfoTarget() const { return albumInfoTarget_; }
    void setAlbumInfoTarget(std::optional<AlbumInfoTarget> target) override;

    // Stored at every assignment; with the local source the server restarts on it.
    const QString& localMusicFolder() const { return localMusicFolder_; }
    void setLocalMusicFolder(const QString& folder);
    bool allowRemote() const { return allowRemote_; }
    void setAllowRemote(bool allow);

    // Emits `alertRequested`: the main window shows the alert.
    void alert(const QString& message, const QString& detail) override;

  signals:
    void statusChanged();
    void sourceChanged();
    void serverChanged();
    void infoChanged();
    void zonesChanged();
    void selectedZoneIdChanged();
    // The current zone may have changed (its state, or which zone is current).
    void zoneChanged();
    void zoneReceivedAtChanged();
    void queueChanged();
    void libraryVersionChanged();
    void playlistsVersionChanged();
    void tagTargetChanged();
    void albumInfoTargetChanged();
    void discoveredChanged();
    void socketConnectedChanged();
    void focusChanged();
    void localMusicFolderChanged();
    void allowRemoteChanged();
    // The player's observed state (signal path, devices, output settings) changed.
    void playerChanged();
    // A view asked for a modal alert.
    void alertRequested(const QString& message, const QString& detail);

  private:
    void setStatus(Status status, QString failure = {});
    void setServer(const QUrl& baseUrl);
    void setInfo(std::optional<kit::schemas::ServerInfo> info);
    void setZones(std::vector<kit::schemas::ZoneState> zones);
    void setQueue(std::optional<kit::schemas::Queue> queue);
    // Sets the favourite mark of the track `trackId` wherever the zones and the queue hold it.
    void markFavorite(std::int64_t trackId, bool favorite);
    void setSocketConnected(bool connected);
    void setZoneReceivedNow();
    void setDiscovered(std::vector<kit::DiscoveredServer> servers);

    ServerProbe probeFor(std::uint64_t generation);
    void attempted(std::uint64_t generation, const std::expected<void, QString>& outcome);
    void openSocket();
    void closeSocket();
    void reloadInfo();
    void restartLocalServer();

    void setZone(const kit::schemas::ZoneState& state);
    void refreshQueue();
    void updateNowPlaying();

    QString selectedZoneText() const;
    void selectZoneText(const QString& id);

    AppSettings& settings_;
    player::PlayerAgent& player_;
    std::unique_ptr<ServerSupervisor> supervisor_;
    std::unique_ptr<PollClock> clock_;
    std::shared_ptr<kit::RestSession> session_;
    std::unique_ptr<NowPlayingDisplay> nowPlaying_;
    std::unique_ptr<kit::ServerBrowser> browser_;
    QString hostName_;
    std::function<std::unique_ptr<kit::ServerSocket>(const QUrl&)> makeSocket_;
    ReadinessPoll::Limits pollLimits_;

    Status status_ = Status::Connecting;
    QString failure_;
    LibrarySource source_;
    kit::QuilletServer server_;
    std::optional<kit::schemas::ServerInfo> info_;
    std::vector<kit::schemas::ZoneState> zones_;
    std::optional<std::string> selectedZoneId_;
    std::chrono::system_clock::time_point zoneReceivedAt_ = std::chrono::system_clock::now();
    std::optional<kit::schemas::Queue> queue_;
    qint64 libraryVersion_ = 0;
    qint64 playlistsVersion_ = 0;
    std::optional<TagTarget> tagTarget_;
    std::optional<AlbumInfoTarget> albumInfoTarget_;
    std::vector<kit::DiscoveredServer> discovered_;
    bool socketConnected_ = false;
    kit::ListQuery focus_;
    QString localMusicFolder_;
    bool allowRemote_ = false;

    bool started_ = false;
    std::unique_ptr<kit::ServerSocket> socket_;
    std::unique_ptr<ConnectionAttempt> attempt_;
    // Counts connections: the answers of an attempt that a newer `connect()` replaced are dropped,
    // even when they were already on their way.
    std::uint64_t generation_ = 0;
    // The info of the attempt's last successful probe.
    std::optional<kit::schemas::ServerInfo> probedInfo_;
    // Only the newest queue and info reload applies its reply.
    kit::LatestRequest queueReloads_;
    kit::LatestRequest infoReloads_;
};

// The servers as found, without this computer's own: a server in local mode named `hostName`.
std::vector<kit::DiscoveredServer> withoutOwnServer(std::vector<kit::DiscoveredServer> servers,
                                                    const QString& hostName);

}  // namespace quillet::app
