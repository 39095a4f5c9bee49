/*
 * Holds the app's connection to one library server, local or remote, and signals each change of
 * the state it keeps about it. connect() clears what the last server left, then starts an attempt
 * whose probe asks the server for its info; attempted() takes the outcome and, on success, opens
 * the socket, through which events arrive and the player is attached. A generation number, raised
 * by connect() and shutdown(), ties late answers to their attempt so that stale ones are dropped.
 * State goes through setters, most of which signal only a real change.
 */
#include "app/Quillet/shell/app_model.hpp"

#include <QPointer>

#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

// Drops an entry only when both tests hold: with host name "den", a "den" in local mode goes,
// while a "den" in another mode stays. An empty host name filters nothing.
std::vector<kit::DiscoveredServer> withoutOwnServer(std::vector<kit::DiscoveredServer> servers,
                                                    const QString& hostName) {
    if (hostName.isEmpty()) return servers;
    std::erase_if(servers, [&](const kit::DiscoveredServer& server) {
        return server.mode == QStringLiteral("local") && server.name == hostName;
    });
    return servers;
}

AppModel::AppModel(AppModelParts parts, QObject* parent)
    : QObject(parent),
      settings_(parts.settings),
      player_(parts.player),
      supervisor_(std::move(parts.supervisor)),
      clock_(std::move(parts.clock)),
      session_(std::move(parts.session)),
      nowPlaying_(std::move(parts.nowPlaying)),
      browser_(std::move(parts.browser)),
      hostName_(std::move(parts.hostName)),
      makeSocket_(std::move(parts.makeSocket)),
      pollLimits_(parts.pollLimits),
      source_(settings_.librarySource()),
      server_(kit::QuilletServer::localDefaultURL(), session_),
      localMusicFolder_(settings_.localMusicFolder(parts.defaultMusicFolder)),
      allowRemote_(settings_.allowRemote()) {
    // Parts without a socket factory get one that makes real server sockets, so openSocket() can
    // call it unchecked.
    if (!makeSocket_) {
        makeSocket_ = [](const QUrl& url) { return std::make_unique<kit::ServerSocket>(url); };
    }
    player_.onChange = [this] { emit playerChanged(); };
}

AppModel::~AppModel() {
    shutdown();
    // The player's callback holds a bare `this`, so it must be cleared before the model is gone.
    player_.onChange = nullptr;
}

void AppModel::start() {
    if (started_) return;
    started_ = true;
    // These handlers are handed to other objects, so they hold a guarded pointer and do nothing
    // once the model is destroyed. The browser's handler is set before the browser starts, so that
    // its first results are not missed.
    QPointer<AppModel> self = this;
    nowPlaying_->onCommand([self](const kit::ZoneCommand& command) {
        if (self) self->command(command);
    });
    browser_->onChange = [self](const std::vector<kit::DiscoveredServer>& servers) {
        if (self) self->setDiscovered(withoutOwnServer(servers, self->hostName_));
    };
    browser_->start();
    connect();
}

void AppModel::connect() {
    // Raised before anything else: if it goes from 4 to 5, an answer still under way that carries
    // 4 no longer matches and is ignored.
    const std::uint64_t generation = ++generation_;
    attempt_.reset();
    closeSocket();
    player_.detach();
    queueReloads_.supersede();
    infoReloads_.supersede();
    setStatus(Status::Connecting);
    setInfo(std::nullopt);
    setZones({});
    setQueue(std::nullopt);
    setSocketConnected(false);
    updateNowPlaying();

    // Emptied so that a success can only hand over info that this attempt's probe stored.
    probedInfo_.reset();
    attempt_ = std::make_unique<ConnectionAttempt>(
        *supervisor_, *clock_, probeFor(generation),
        [this, generation](const std::expected<void, QString>& outcome) {
            attempted(generation, outcome);
        },
        pollLimits_);
    // The server is set before the attempt starts, because openSocket() later takes the socket's
    // address from server_.
    if (const auto* remote = source_.remote()) {
        setServer(remote->url);
        attempt_->startRemote(remote->url);
    } else {
        setServer(supervisor_->baseUrl());
        attempt_->startLocal(localMusicFolder_, allowRemote_);
    }
}

// The probe passes only success or an error text to the attempt; the info itself waits in
// probedInfo_ until attempted() takes it. When the model is gone or has moved on to another
// generation, `answer` is not called at all.
ServerProbe AppModel::probeFor(std::uint64_t generation) {
    return [self = QPointer<AppModel>(this), generation](const QUrl& baseUrl,
                                                         std::function<void(ProbeAnswer)> answer) {
        if (!self) return;
        kit::QuilletServer(baseUrl, self->session_)
            .info([self, generation, answer = std::move(answer)](
                      std::expected<kit::schemas::ServerInfo, kit::LinkError> got) {
                if (!self || self->generation_ != generation) return;
                if (!got) {
                    answer(std::unexpected(got.error().description()));
                    return;
                }
                self->probedInfo_ = std::move(*got);
                answer({});
            });
    };
}

void AppModel::attempted(std::uint64_t generation, const std::expected<void, QString>& outcome) {
    if (generation != generation_) return;
    if (!outcome) {
        setStatus(Status::Failed, outcome.error());
        return;
    }
    // Info is set before the status, so whoever reacts to Connected already finds the server's
    // name. Moving from an optional leaves it engaged, hence the reset.
    setInfo(std::move(probedInfo_));
    probedInfo_.reset();
    setStatus(Status::Connected);
    // Counting up makes both version signals fire even when the same server is reached again.
    setLibraryVersion(libraryVersion_ + 1);
    setPlaylistsVersion(playlistsVersion_ + 1);
    openSocket();
}

void AppModel::openSocket() {
    closeSocket();
    socket_ = makeSocket_(server_.webSocketURL());
    kit::ServerSocket* socket = socket_.get();
    // Server and label are copied now, so the player is attached with the values this socket was
    // opened for, even if source_ changes later.
    const kit::QuilletServer server = server_;
    const std::string location = source_.label().toStdString();
    // The socket is the model's and calls back only while it exists.
    socket->start([this](const kit::ServerEvent& event) { handle(event); },
                  [this, socket, server, location] {
                      // A callback from a socket that has since been replaced must not attach the
                      // player.
                      if (socket_.get() == socket) player_.attach(*socket, server, location);
                  });
}

void AppModel::closeSocket() {
    if (!socket_) return;
    socket_->close();
    socket_.reset();
}

void AppModel::switchSource(const LibrarySource& source) {
    // Choosing the current source again does not reconnect, so it is no way to retry a failed
    // connection.
    if (source == source_) return;
    source_ = source;
    settings_.setLibrarySource(source_);
    emit sourceChanged();
    connect();
}

void AppModel::refreshLibrary() {
    setLibraryVersion(libraryVersion_ + 1);
    setPlaylistsVersion(playlistsVersion_ + 1);
    reloadInfo();
}

// A failed reload clears the info, and with it serverName(), but leaves the status as it is.
void AppModel::reloadInfo() {
    server_.info(infoReloads_.track<kit::schemas::ServerInfo>(
        [this](std::expected<kit::schemas::ServerInfo, kit::LinkError> got) {
            setInfo(got ? std::optional(std::move(*got)) : std::nullopt);
        }));
}

void AppModel::shutdown() {
    // Makes any probe answer or outcome still under way stale, so that none can reopen a socket
    // after the shutdown. Since started_ stays true, start() does not bring the model back.
    ++generation_;
    attempt_.reset();
    player_.detach();
    closeSocket();
    supervisor_->stop();
}

// Saves the folder and restarts the local server even when the folder is unchanged; only the
// signal depends on a change. With a remote source the folder is just kept for the next local
// connect().
void AppModel::setLocalMusicFolder(const QString& folder) {
    settings_.setLocalMusicFolder(folder);
    if (folder != localMusicFolder_) {
        localMusicFolder_ = folder;
        emit localMusicFolderChanged();
    }
    restartLocalServer();
}

void AppModel::setAllowRemote(bool allow) {
    settings_.setAllowRemote(allow);
    if (allow != allowRemote_) {
        allowRemote_ = allow;
        emit allowRemoteChanged();
    }
    restartLocalServer();
}

void AppModel::alert(const QString& message, const QString& detail) {
    emit alertRequested(message, detail);
}

void AppModel::restartLocalServer() {
    if (!source_.isLocal()) return;
    // The attempt goes first, so that none is left waiting on the server being stopped. connect()
    // then starts it with the current folder and remote setting.
    attempt_.reset();
    supervisor_->stop();
    connect();
}

QString AppModel::sourceLabel() const {
    return source_.label();
}

QString AppModel::serverName() const {
    return info_ ? QString::fromStdString(info_->name) : QString();
}

// ----- assignments

void AppModel::setStatus(Status status, QString failure) {
    // The text counts too: a second failure with another reason is signalled although the status
    // stays Failed.
    if (status == status_ && failure == failure_) return;
    status_ = status;
    failure_ = std::move(failure);
    emit statusChanged();
}

void AppModel::setServer(const QUrl& baseUrl) {
    kit::QuilletServer server(baseUrl, session_);
    if (server == server_) return;
    server_ = std::move(server);
    emit serverChanged();
}

void AppModel::setInfo(std::optional<kit::schemas::ServerInfo> info) {
    if (info == info_) return;
    info_ = std::move(info);
    emit infoChanged();
}

void AppModel::setZones(std::vector<kit::schemas::ZoneState> zones) {
    if (zones == zones_) return;
    zones_ = std::move(zones);
    emit zonesChanged();
    // Sent with every change of the list, without checking which zone differs.
    emit zoneChanged();
}

void AppModel::setQueue(std::optional<kit::schemas::Queue> queue) {
    if (queue == queue_) return;
    queue_ = std::move(queue);
    emit queueChanged();
}

void AppModel::setSocketConnected(bool connected) {
    if (connected == socketConnected_) return;
    socketConnected_ = connected;
    emit socketConnectedChanged();
}

void AppModel::setZoneReceivedNow() {
    // No comparison here: each call stamps the wall clock anew and signals, even if the zone
    // itself is unchanged.
    zoneReceivedAt_ = std::chrono::system_clock::now();
    emit zoneReceivedAtChanged();
}

void AppModel::setDiscovered(std::vector<kit::DiscoveredServer> servers) {
    if (servers == discovered_) return;
    discovered_ = std::move(servers);
    emit discoveredChanged();
}

void AppModel::setLibraryVersion(qint64 version) {
    if (version == libraryVersion_) return;
    libraryVersion_ = version;
    emit libraryVersionChanged();
}

void AppModel::setPlaylistsVersion(qint64 version) {
    if (version == playlistsVersion_) return;
    playlistsVersion_ = version;
    emit playlistsVersionChanged();
}

void AppModel::setFocus(const kit::ListQuery& focus) {
    if (focus == focus_) return;
    focus_ = focus;
    emit focusChanged();
}

// Signals even for an equal target, so the same request can be made twice in a row;
// setAlbumInfoTarget() does likewise.
void AppModel::setTagTarget(std::optional<TagTarget> target) {
    tagTarget_ = std::move(target);
    emit tagTargetChanged();
}

void AppModel::setAlbumInfoTarget(std::optional<AlbumInfoTarget> target) {
    albumInfoTarget_ = std::move(target);
    emit albumInfoTargetChanged();
}

}  // namespace quillet::app
