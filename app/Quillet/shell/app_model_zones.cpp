// The model's zones: what it does with the socket's events, the selected zone with its queue,
// the zone commands and the values derived from the current zone.
#include <algorithm>

#include <QDebug>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

namespace {

// Applies the server's events to the zones and queue the model holds, and sends commands back for
// the current zone, which is the selected one or, with no selection, this computer's player. A
// zone state is merged into the held zones; if it belongs to the current zone, the change signal,
// the queue check and the now-playing update follow. The queue comes by a separate asynchronous
// request, so a reply is checked against the zone that is current when it arrives. The derived
// values are computed from the held zones on each call.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Keeps order and duplicates, so an index into `tracks` is also valid for the ids; play() relies
// on this for its start index.
std::vector<std::int64_t> trackIds(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<std::int64_t> ids;
    ids.reserve(tracks.size());
    for (const auto& track : tracks)
        ids.push_back(track.id);
    return ids;
}

}  // namespace

// Overload resolution picks the handler: a lambda naming the event's exact type beats the generic
// one at the end. An event type without its own lambda therefore compiles without complaint and
// goes to the player.
void AppModel::handle(const kit::ServerEvent& event) {
    namespace ev = kit::events;
    std::visit(Overloaded{
                   [this](const ev::Hello& hello) {
                       setZones(hello.zones);
                       setZoneReceivedNow();
                       refreshQueue();
                       updateNowPlaying();
                   },
                   [this](const ev::ZoneState& state) { setZone(state.zone); },
                   [this](const ev::QueueChanged& changed) {
                       // Only the current zone's queue is held, so changes to other queues need no
                       // request.
                       if (changed.zoneId == currentZoneId()) refreshQueue();
                   },
                   [](const ev::Error& error) {
                       qWarning().noquote()
                           << "Quillet server:" << QString::fromStdString(error.message);
                   },
                   [this](const ev::LibraryChanged&) {
                       setLibraryVersion(libraryVersion_ + 1);
                       reloadInfo();
                   },
                   [this](const ev::SourceStatus&) { reloadInfo(); },
                   [this](const ev::Connected&) { setSocketConnected(true); },
                   [this](const ev::Disconnected&) { setSocketConnected(false); },
                   // The server's instructions to this computer's player.
                   [this, &event](const auto&) { player_.handle(event); },
               },
               event);
}

std::string AppModel::currentZoneId() const {
    return selectedZoneId_ ? *selectedZoneId_ : player_.playerId();
}

// The selection is stored before the signals go out, so slots that ask for the current zone get
// the new one. Choosing the same zone again emits neither signal here but still reloads its queue.
void AppModel::setSelectedZoneId(std::optional<std::string> id) {
    if (id != selectedZoneId_) {
        selectedZoneId_ = std::move(id);
        emit selectedZoneIdChanged();
        emit zoneChanged();
    }
    refreshQueue();
    updateNowPlaying();
}

QString AppModel::selectedZoneText() const {
    return selectedZoneId_ ? QString::fromStdString(*selectedZoneId_) : QString();
}

// Empty text clears the selection, which makes this computer's player the current zone again;
// selectedZoneText() maps it back the same way.
void AppModel::selectZoneText(const QString& id) {
    setSelectedZoneId(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
}

void AppModel::setZone(const kit::schemas::ZoneState& state) {
    auto known =
        std::find_if(zones_.begin(), zones_.end(),
                     [&](const kit::schemas::ZoneState& zone) { return zone.id == state.id; });
    // Read before the state is stored: the assignment below overwrites the old version, and
    // push_back may invalidate `known`.
    const std::optional<std::int64_t> previousQueueVersion =
        known == zones_.end() ? std::nullopt : std::optional(known->queueVersion);
    if (known == zones_.end()) {
        zones_.push_back(state);
        emit zonesChanged();
    } else if (*known != state) {
        *known = state;
        emit zonesChanged();
    }
    if (state.id != currentZoneId()) return;
    emit zoneChanged();
    setZoneReceivedNow();
    // With a queue held, version 7 followed by 7 needs no request, while 7 followed by 8 does. A
    // zone seen for the first time has no previous version, and an empty optional never equals a
    // number, so it reloads too.
    if (!(previousQueueVersion == state.queueVersion && queue_)) {
        refreshQueue();
    } else if (queue_->currentIndex != state.currentIndex) {
        // The zone moved to another track of the same queue: the server raises no queue version
        // for that, so the held queue follows the zone's index.
        queue_->currentIndex = state.currentIndex;
        emit queueChanged();
    }
    updateNowPlaying();
}

void AppModel::refreshQueue() {
    const std::string zoneId = currentZoneId();
    server_.queue(zoneId,
                  queueReloads_.track<kit::schemas::Queue>(
                      [this, zoneId](std::expected<kit::schemas::Queue, kit::LinkError> got) {
                          // The user may have switched zones while the request was under way; a
                          // late reply must not replace the new zone's queue.
                          if (currentZoneId() != zoneId) return;
                          // A failed request leaves no queue rather than an outdated one.
                          setQueue(got ? std::optional(std::move(*got)) : std::nullopt);
                      }));
}

// Without a state for the current zone, the default NowPlayingState is shown, which replaces
// whatever was there before.
void AppModel::updateNowPlaying() {
    NowPlayingState state;
    if (const auto* current = zone()) {
        state.track = current->currentTrack;
        state.playing = isPlaying();
        state.positionMs = current->positionMs;
        if (state.track && state.track->artwork) {
            state.artworkUrl =
                server_.artworkURL(QString::fromStdString(*state.track->artwork), 600);
        }
    }
    nowPlaying_->show(state);
}

// ----- commands

void AppModel::command(const kit::ZoneCommand& command) {
    // Without a socket the command is dropped, not kept for later.
    if (!socket_) return;
    socket_->send(command, currentZoneId());
}

void AppModel::play(const std::vector<kit::schemas::Track>& tracks, std::int64_t startAt) {
    command(kit::zone_commands::PlayTracks{.trackIds = trackIds(tracks), .startIndex = startAt});
}

void AppModel::enqueue(const std::vector<kit::schemas::Track>& tracks, bool next) {
    command(kit::zone_commands::AddToQueue{
        .trackIds = trackIds(tracks), .mode = next ? kit::QueueMode::next : kit::QueueMode::end});
}

// The new value is the opposite of the mark on the `track` passed in, not of the copies held here.
void AppModel::toggleFavorite(const kit::schemas::Track& track) {
    const bool favorite = !track.favorite;
    server_.setFavorite(track.id, favorite,
                        [self = QPointer<AppModel>(this), id = track.id,
                         favorite](std::expected<void, kit::LinkError> done) {
                            // The reply can arrive after the model is destroyed; the QPointer is
                            // null then.
                            if (!self) return;
                            // The zones' state carries the track as it was when it was sent: the
                            // mark set here shows at once (and the next click flips it back), not
                            // only after the next state.
                            if (done) self->markFavorite(id, favorite);
                            self->setLibraryVersion(self->libraryVersion_ + 1);
                            self->setPlaylistsVersion(self->playlistsVersion_ + 1);
                        });
}

void AppModel::markFavorite(std::int64_t trackId, bool favorite) {
    // These locals hide the signals of the same name, hence `this->` at the emits below.
    bool zonesChanged = false;
    for (auto& zone : zones_) {
        if (zone.currentTrack && zone.currentTrack->id == trackId &&
            zone.currentTrack->favorite != favorite) {
            zone.currentTrack->favorite = favorite;
            zonesChanged = true;
        }
    }
    bool queueChanged = false;
    if (queue_) {
        // Runs through the whole queue, as the same track can be in it more than once.
        for (auto& entry : queue_->items) {
            if (entry.track.id == trackId && entry.track.favorite != favorite) {
                entry.track.favorite = favorite;
                queueChanged = true;
            }
        }
    }
    if (zonesChanged) {
        emit this->zonesChanged();
        emit zoneChanged();
        updateNowPlaying();
    }
    if (queueChanged) emit this->queueChanged();
}

// ----- derived values

const kit::schemas::ZoneState* AppModel::zone() const {
    // The result points into `zones_`, so it must not be kept across a change to that vector.
    const std::string id = currentZoneId();
    for (const auto& zone : zones_) {
        if (zone.id == id) return &zone;
    }
    return nullptr;
}

// Buffering counts as playing here, whereas position() moves on only in the playing state.
bool AppModel::isPlaying() const {
    const auto* current = zone();
    return current && (current->state == kit::schemas::PlayState::playing ||
                       current->state == kit::schemas::PlayState::buffering);
}

// With `receiver` as the connection's context, Qt drops the callback when that object is
// destroyed.
void AppModel::followZone(QObject* receiver, std::function<void()> changed) {
    QObject::connect(this, &AppModel::zoneChanged, receiver, std::move(changed));
}

// Adds the time since the state was received, capped at the track's length. A state at 60000 ms
// received 5 s before `at` gives 65000, or 62000 if the track lasts only that long.
std::int64_t AppModel::position(std::chrono::system_clock::time_point at) const {
    const auto* current = zone();
    if (!current) return 0;
    std::int64_t position = current->positionMs;
    if (current->state == kit::schemas::PlayState::playing) {
        position +=
            std::chrono::duration_cast<std::chrono::milliseconds>(at - zoneReceivedAt_).count();
    }
    if (current->currentTrack && current->currentTrack->durationMs < position) {
        return current->currentTrack->durationMs;
    }
    return position;
}

std::optional<playback::SignalPath> AppModel::signalPath() const {
    // This computer's player is asked directly, so its path doesn't depend on a zone state having
    // arrived.
    if (currentZoneId() == player_.playerId()) return player_.signalPath();
    const auto* current = zone();
    if (!current || !current->signalPath) return std::nullopt;
    // The last argument turns exceptions off: text that doesn't parse yields a discarded value,
    // tested next.
    const auto json =
        nlohmann::json::parse(kit::to_json_text(*current->signalPath), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    auto path = playback::signalPathFromJson(json);
    if (!path) return std::nullopt;
    return std::move(*path);
}

}  // namespace quillet::app
