/*
 * Makes this machine a player: server commands drive the playback engine, and engine events are
 * reported back over the socket. Commands enter through handle, which turns tracks into playable
 * addresses; engine events are queued onto context_ and reach handleEngineEvent, which updates the
 * visible state and sends messages. Output choices are stored in defaults_ and pushed to the
 * engine as one OutputSettings. Between attach and detach, socket_ points at a socket owned
 * elsewhere, so detach must come before that socket is destroyed.
 */
#include "app/QuilletPlayer/player_agent.hpp"

#include <QMetaObject>
#include <QUuid>

#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletKit/types/json_value.hpp"
#include "core/log/log.hpp"

namespace quillet::player {
namespace {

namespace ev = playback::player_events;
using kit::JsonValue;

constexpr const char* kPlayerId = "playerId";
constexpr const char* kDeviceUID = "output.deviceUID";
constexpr const char* kExclusive = "output.exclusive";
constexpr const char* kReplayGainOverrides = "output.replayGainOverrides";
constexpr const char* kEQ = "output.eq";
constexpr const char* kVolumeOverrides = "output.volumeOverrides";

int defaultPort(const QString& scheme) {
    return scheme == "https" ? 443 : 80;
}

}  // namespace

// True only if scheme, host and port all match the server's. A URL with a user name or password in
// it is refused even on the right host, and so is http when the server uses https.
bool isServerStreamURL(const QUrl& url, const QUrl& serverBase) {
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return false;
    return scheme == serverBase.scheme().toLower() &&
           url.host().compare(serverBase.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(scheme)) == serverBase.port(defaultPort(scheme)) &&
           url.userInfo().isEmpty();
}

// Restores the stored choices, builds the engine, then applies the settings. Stored values of the
// wrong type are passed over, which leaves the member's default in place.
PlayerAgent::PlayerAgent(Options options, PlayerDefaults& defaults, playback::AudioSystem& audio)
    : name_(std::move(options.name)),
      kind_(std::move(options.kind)),
      defaults_(defaults),
      audio_(audio),
      sleep_(options.sleepBus ? *options.sleepBus : QDBusConnection::systemBus()) {
    if (auto stored = defaults_.value(kPlayerId); stored && stored->is_string()) {
        playerId_ = stored->get<std::string>();
    } else {
        // On the first run the id is the prefix plus the first 8 hex digits of a random UUID. It
        // is stored at once, so the server meets the same player after a restart.
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        playerId_ = options.idPrefix + uuid.left(8).toStdString();
        defaults_.set(kPlayerId, playerId_);
    }
    if (auto uid = defaults_.value(kDeviceUID); uid && uid->is_string())
        deviceUID_ = uid->get<std::string>();
    if (auto exclusive = defaults_.value(kExclusive); exclusive && exclusive->is_boolean())
        exclusive_ = exclusive->get<bool>();
    if (auto overrides = defaults_.value(kReplayGainOverrides);
        overrides && overrides->is_object()) {
        std::map<std::string, bool> read;
        // The overrides are taken all or none: a single entry that is not a boolean discards the
        // whole map.
        bool allBooleans = true;
        for (const auto& [uid, on] : overrides->items()) {
            if (!on.is_boolean())
                allBooleans = false;
            else
                read[uid] = on.get<bool>();
        }
        if (allBooleans) replayGainOverrides_ = std::move(read);
    }
    if (auto eq = defaults_.value(kEQ)) {
        if (auto decoded = playback::eqSettingsFromJson(*eq)) eq_ = *decoded;
    }

    // The engine needs settings to be built, but the real ones depend on the device list read
    // further down; applySettings replaces these.
    playback::OutputSettings provisional;
    engine_ = std::make_unique<playback::PlaybackEngine>(
        playback::PlaybackEngine::Options{.audio = audio_,
                                          .network = network_,
                                          .clock = options.clock,
                                          .tickInterval = options.tickInterval,
                                          .stallTimeout = options.outputStallTimeout},
        provisional);
    engine_->setEventHandler([this](const playback::PlayerEvent& event) {
        // The handler only posts a copy of the event. The work runs later in the thread of
        // context_, never inside the engine's own call.
        QMetaObject::invokeMethod(
            &context_, [this, event] { handleEngineEvent(event); }, Qt::QueuedConnection);
    });
    // This must come before applySettings, which looks up the chosen device in devices_.
    devices_ = namedDevices();
    if (const auto fallback = playback::AudioDevice::defaultOutput(audio_))
        defaultUID_ = fallback->uid();
    applySettings();
    if (options.deviceWatchInterval) {
        deviceWatch_ = new QTimer(&context_);
        deviceWatch_->setInterval(*options.deviceWatchInterval);
        QObject::connect(deviceWatch_, &QTimer::timeout, &context_, [this] {
            const auto fallback = playback::AudioDevice::defaultOutput(audio_);
            std::optional<std::string> defaultUID;
            if (fallback) defaultUID = fallback->uid();
            // The default device is compared as well, because it can change while the list of
            // devices stays the same.
            if (namedDevices() != devices_ || defaultUID != defaultUID_) {
                defaultUID_ = defaultUID;
                devicesChanged();
            }
        });
        deviceWatch_->start();
    }
}

PlayerAgent::~PlayerAgent() {
    // The engine goes first, while context_ and the other members used by its event handler still
    // exist.
    engine_.reset();
}

// Returns the chosen device if it is present, otherwise the system default. The choice itself is
// kept in deviceUID_, so a device that was unplugged is used again once it returns.
std::optional<playback::AudioDevice> PlayerAgent::currentDevice() const {
    if (deviceUID_) {
        for (const auto& device : devices_)
            if (device.uid() == *deviceUID_) return device;
    }
    return playback::AudioDevice::defaultOutput(audio_);
}

std::optional<playback::OutputRoute> PlayerAgent::currentRoute() const {
    const auto device = currentDevice();
    if (!device) return std::nullopt;
    return playback::OutputRoute::of(*device);
}

// An override for the current device wins; without one the policy decides by route. With no output
// device the answer is false.
bool PlayerAgent::replayGain() const {
    const auto route = currentRoute();
    if (!route) return false;
    if (const auto found = replayGainOverrides_.find(route->uid);
        found != replayGainOverrides_.end())
        return found->second;
    return playback::VolumePolicy::defaultReplayGain(*route);
}

void PlayerAgent::changed() {
    if (onChange) onChange();
}

// The devices offered by name: the system's default output is offered as "System Default" (no
// device chosen) instead.
std::vector<playback::AudioDevice> PlayerAgent::namedDevices() const {
    auto devices = playback::AudioDevice::outputDevices(audio_);
    std::erase_if(devices, [](const playback::AudioDevice& device) {
        return device.uid() == playback::kSystemDefaultUID;
    });
    return devices;
}

void PlayerAgent::refreshDevices() {
    auto devices = namedDevices();
    if (devices != devices_) {
        devices_ = std::move(devices);
        changed();
    }
}

// The list is refreshed first, since applySettings resolves the device from it.
void PlayerAgent::devicesChanged() {
    refreshDevices();
    applySettings();
}

// Builds the complete settings from the current members on each call, so a setter only has to
// change its member and call this.
void PlayerAgent::applySettings() {
    playback::OutputSettings settings;
    if (const auto device = currentDevice()) settings.deviceUID = device->uid();
    settings.exclusive = exclusive_;
    settings.volumeControl = playback::VolumeControl::fixed;
    settings.replayGain = replayGain();
    settings.eq = eq_;
    engine_->update(std::move(settings));
}

void PlayerAgent::save() {
    // No choice is stored as a missing key, which the constructor reads back as the system
    // default.
    if (deviceUID_)
        defaults_.set(kDeviceUID, *deviceUID_);
    else
        defaults_.remove(kDeviceUID);
    defaults_.set(kExclusive, exclusive_);
    // No volume overrides are kept, so any stored under this key are dropped at the next save.
    defaults_.remove(kVolumeOverrides);
    defaults_.set(kReplayGainOverrides, replayGainOverrides_);
    defaults_.set(kEQ, playback::toJson(eq_));
}

// Sets the override for the current device only, or with no value removes it so that the policy's
// default applies again. Without a device there is no key to store it under, and nothing happens.
void PlayerAgent::setReplayGain(std::optional<bool> on) {
    const auto route = currentRoute();
    if (!route) return;
    auto overrides = replayGainOverrides_;
    if (on)
        overrides[route->uid] = *on;
    else
        overrides.erase(route->uid);
    if (overrides != replayGainOverrides_) {
        replayGainOverrides_ = std::move(overrides);
        changed();
    }
    // Saving and applying happen even when nothing changed; only the change notice depends on a
    // difference.
    save();
    applySettings();
}

void PlayerAgent::setEQ(const playback::EQSettings& eq) {
    if (eq != eq_) {
        eq_ = eq;
        changed();
    }
    save();
    applySettings();
}

void PlayerAgent::setDeviceUID(std::optional<std::string> uid) {
    if (uid != deviceUID_) {
        deviceUID_ = std::move(uid);
        changed();
    }
    save();
    applySettings();
}

void PlayerAgent::setExclusive(bool exclusive) {
    if (exclusive != exclusive_) {
        exclusive_ = exclusive;
        changed();
    }
    save();
    applySettings();
}

void PlayerAgent::attach(kit::ServerSocket& socket, const kit::QuilletServer& server,
                         std::string location) {
    // A first or different server stops playback, because the loaded track belongs to the old one.
    // Attaching again to the same server leaves the engine alone.
    if (!server_ || !(*server_ == server)) engine_->stop();
    socket_ = &socket;
    server_ = server;
    location_ = std::move(location);
    const auto route = currentRoute();
    // The hello is sent after socket_ is set, as send drops messages without one. The device name
    // is empty when there is no output.
    send({{"type", "player.hello"},
          {"playerId", playerId_},
          {"name", name_},
          {"kind", kind_},
          {"outputDevice", route ? route->name : std::string()},
          {"capabilities",
           JsonValue::Object{
               {"maxSampleRate", 384000}, {"maxBitsPerSample", 32}, {"softwareVolume", false}}}});
}

void PlayerAgent::detach() {
    engine_->stop();
    socket_ = nullptr;
    // At once: the engine's "stopped" arrives later, through the event queue.
    sleep_.setPlaying(false);
}

void PlayerAgent::send(JsonValue::Object message) {
    // While detached, messages are dropped, not kept for the next attach.
    if (socket_) socket_->send(message);
}

// Turns a server track into what the engine can play, or returns nothing if no server is known or
// the address is refused. A local copy is preferred and skips the URL check.
std::optional<playback::PlayableTrack> PlayerAgent::playable(const kit::schemas::Track& track,
                                                             const std::string& url) {
    if (!server_) return std::nullopt;
    std::string address;
    if (auto local = localFile ? localFile(track.id) : std::nullopt) {
        address = *local;
    } else {
        const QUrl resolved = server_->resolve(QString::fromStdString(url));
        if (!isServerStreamURL(resolved, server_->baseURL())) {
            const std::string message = "refused to play " + url + ": not a stream of the server";
            log::get("player")->warn("{}", message);
            // The refusal takes the same path as an engine error, so it shows up locally and the
            // server gets a player.error for this track.
            handleEngineEvent(ev::Error{track.id, message});
            return std::nullopt;
        }
        address = resolved.toString(QUrl::FullyEncoded).toStdString();
    }
    return playback::PlayableTrack{
        .id = track.id,
        .url = std::move(address),
        .durationMs = track.durationMs,
        .sampleRate = static_cast<int>(track.format.sampleRate),
        .bitsPerSample = static_cast<int>(track.format.bitsPerSample),
        .channels = static_cast<int>(track.format.channels),
        .replayGainDB = track.replayGain.trackGain,
        .replayGainPeak = track.replayGain.trackPeak,
        .location = location_,
        .codec = track.format.codec,
    };
}

// Passes each playback command on to the engine; other server events fall through without effect.
void PlayerAgent::handle(const kit::ServerEvent& event) {
    namespace e = kit::events;
    if (const auto* load = std::get_if<e::Load>(&event)) {
        if (auto track = playable(load->track, load->url)) {
            // An old error is cleared only once the new track is accepted, so a refusal just
            // recorded by playable stays visible.
            if (lastError_) {
                lastError_.reset();
                changed();
            }
            engine_->load(std::move(*track), load->startMs, load->play);
        }
    } else if (const auto* preload = std::get_if<e::Preload>(&event)) {
        if (auto track = playable(preload->track, preload->url))
            engine_->preload(std::move(*track));
    } else if (const auto* seek = std::get_if<e::Seek>(&event)) {
        engine_->seek(seek->positionMs);
    } else if (std::holds_alternative<e::CancelPreload>(event)) {
        engine_->cancelPreload();
    } else if (std::holds_alternative<e::Play>(event)) {
        engine_->play();
    } else if (std::holds_alternative<e::Pause>(event)) {
        engine_->pause();
    } else if (std::holds_alternative<e::Stop>(event)) {
        engine_->stop();
    }
}

void PlayerAgent::handleEngineEvent(const playback::PlayerEvent& event) {
    // Idle sleep follows what the engine does, attached or not: a stop that ends local playback
    // always lets the system sleep again.
    if (const auto* state = std::get_if<ev::State>(&event)) {
        // Buffering counts as playing, so a short wait for data does not let the system go to
        // sleep.
        sleep_.setPlaying(state->state == playback::PlayerState::playing ||
                          state->state == playback::PlayerState::buffering);
    }
    // Updates the state shown to the app and calls changed only on a real difference, so repeated
    // events cause no extra notices.
    const auto local = [this](const playback::PlayerEvent& e) {
        if (const auto* state = std::get_if<ev::State>(&e)) {
            if (state_ != state->state) {
                state_ = state->state;
                changed();
            }
        } else if (const auto* path = std::get_if<ev::SignalPathChanged>(&e)) {
            if (signalPath_ != path->path) {
                signalPath_ = path->path;
                changed();
            }
        } else if (const auto* error = std::get_if<ev::Error>(&e)) {
            if (lastError_ != error->message) {
                lastError_ = error->message;
                changed();
            }
        }
    };
    // With a standalone handler set, the event goes there and nothing is sent to the server, even
    // if a socket is attached.
    if (onStandaloneEvent) {
        local(event);
        onStandaloneEvent(event);
        return;
    }
    // With neither a handler nor a server, the event affects only the sleep state.
    if (!socket_) return;
    local(event);
    if (const auto* state = std::get_if<ev::State>(&event)) {
        JsonValue::Object message{{"type", "player.state"},
                                  {"state", std::string(playback::toString(state->state))},
                                  {"positionMs", state->positionMs},
                                  {"volume", nullptr}};
        if (state->trackId) message.emplace_back("trackId", *state->trackId);
        // A changed signal path sends no message of its own; the latest one travels with each
        // state message. It passes through text because playback and kit use different JSON types,
        // and is left out if parsing fails.
        if (signalPath_) {
            if (auto json = kit::parse_json(playback::toJson(*signalPath_).dump()))
                message.emplace_back("signalPath", std::move(*json));
        }
        send(std::move(message));
    } else if (const auto* next = std::get_if<ev::NeedNext>(&event)) {
        send({{"type", "player.needNext"}, {"trackId", next->trackId}});
    } else if (const auto* started = std::get_if<ev::TrackStarted>(&event)) {
        send({{"type", "player.trackStarted"}, {"trackId", started->trackId}});
    } else if (const auto* ended = std::get_if<ev::TrackEnded>(&event)) {
        send({{"type", "player.trackEnded"}, {"trackId", ended->trackId}});
    } else if (const auto* error = std::get_if<ev::Error>(&event)) {
        JsonValue::Object message{{"type", "player.error"}, {"message", error->message}};
        // The key is added only for an error tied to a track.
        if (error->trackId) message.emplace_back("trackId", *error->trackId);
        send(std::move(message));
    }
}

}  // namespace quillet::player
