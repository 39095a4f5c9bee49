/*
 * Keeps the last published track, play state and position and serves them to the desktop over
 * D-Bus. The show and set methods store the new state and announce what changed, while the current
 * position is worked out on demand from the stored one and a running clock. Desktop calls go the
 * other way: they become zone commands, which are queued for the owner's callback.
 */
#include "app/QuilletUI/mpris_service.hpp"

#include <algorithm>
#include <cstdlib>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QtDebug>

#include "app/QuilletUI/mpris_interfaces.hpp"
#include "app/QuilletUI/mpris_metadata.hpp"

namespace quillet::ui {

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// A published position that differs this much from where the running clock says the track is
// counts as a jump, which the desktop learns of through Seeked. Smaller differences are the
// server's own timing and are left to the desktop's clock.
constexpr std::int64_t kSeekedToleranceUs = 1'000'000;

}  // namespace

MprisService::MprisService(std::function<void(const kit::ZoneCommand&)> commands,
                           std::function<void()> raise)
    : commands_(std::move(commands)),
      raise_(std::move(raise)),
      bus_(QDBusConnection::sessionBus()) {
    new MprisRootInterface(this);
    player_ = new MprisPlayerInterface(this);
    positionSince_.start();
    if (!bus_.isConnected()) {
        qWarning("now playing: no session bus, the desktop is not told what plays (%s)",
                 qPrintable(bus_.lastError().message()));
        return;
    }
    // The object is registered before the bus name is taken, so a client that sees the name finds
    // the player behind it. If only the name fails, the object stays registered and signals are
    // still sent.
    if (!bus_.registerObject(kObjectPath, this)) {
        qWarning("now playing: cannot register %s on the session bus", kObjectPath);
        return;
    }
    registered_ = true;
    if (!bus_.registerService(kServiceName))
        qWarning("now playing: cannot own the bus name %s (%s)", kServiceName,
                 qPrintable(bus_.lastError().message()));
}

MprisService::~MprisService() {
    if (!registered_) return;
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(kObjectPath);
}

void MprisService::showTrack(const QVariantMap& metadata, bool playing, std::int64_t positionUs) {
    const bool sameTrack = hasTrack_ && metadata.value(kMprisTrackId).value<QDBusObjectPath>() ==
                                            metadata_.value(kMprisTrackId).value<QDBusObjectPath>();
    // Must come before the fields are overwritten, since positionUs() reads the old position, play
    // state and clock. With 10 s stored and 3 s played, an update to 13.4 s is 0.4 s off and no
    // jump; one to 20 s is.
    const bool jumped =
        sameTrack && std::llabs(positionUs - this->positionUs()) > kSeekedToleranceUs;

    QVariantMap changed;
    if (metadata != metadata_) changed.insert(QStringLiteral("Metadata"), metadata);
    // Without the hasTrack_ test, a paused first track would go unannounced: playing_ is false
    // already, yet the status moves from Stopped to Paused.
    if (!hasTrack_ || playing != playing_)
        changed.insert(QStringLiteral("PlaybackStatus"), mprisPlaybackStatus(true, playing));
    metadata_ = metadata;
    hasTrack_ = true;
    playing_ = playing;
    positionUs_ = positionUs;
    positionSince_.restart();
    announce(changed);
    // The announced map never holds the position, so a jump needs its own signal.
    if (jumped && registered_) emit player_->Seeked(positionUs);
}

void MprisService::showNothing() {
    QVariantMap changed;
    // Each entry is added only if there was something to clear, so calling this repeatedly sends
    // one signal at most.
    if (!metadata_.isEmpty()) changed.insert(QStringLiteral("Metadata"), QVariantMap{});
    if (hasTrack_)
        changed.insert(QStringLiteral("PlaybackStatus"), mprisPlaybackStatus(false, false));
    metadata_.clear();
    hasTrack_ = false;
    playing_ = false;
    positionUs_ = 0;
    announce(changed);
}

void MprisService::setMetadata(const QVariantMap& metadata) {
    if (metadata == metadata_) return;
    metadata_ = metadata;
    announce({{QStringLiteral("Metadata"), metadata}});
}

QString MprisService::playbackStatus() const {
    return mprisPlaybackStatus(hasTrack_, playing_);
}

std::int64_t MprisService::positionUs() const {
    if (!hasTrack_) return 0;
    if (!playing_) return positionUs_;
    // The clock restarts with each showTrack, so its elapsed time adds to the position given then.
    // A track of 240 s shown playing at 239 s reads 240 s after five seconds, not 244 s. A missing
    // or zero length sets no limit.
    const std::int64_t now = positionUs_ + positionSince_.nsecsElapsed() / 1000;
    const std::int64_t length = metadata_.value(kMprisLength).toLongLong();
    return length > 0 ? std::min(now, length) : now;
}

std::optional<PositionContext> MprisService::positionContext() const {
    if (!hasTrack_) return std::nullopt;
    return PositionContext{metadata_.value(kMprisTrackId).value<QDBusObjectPath>().path(),
                           metadata_.value(kMprisLength).toLongLong(), positionUs()};
}

void MprisService::remote(RemoteCommand command) {
    send(zoneCommandFor(command));
}

void MprisService::raise() {
    if (!raise_) return;
    QMetaObject::invokeMethod(
        this, [this] { raise_(); }, Qt::QueuedConnection);
}

void MprisService::setPosition(const QString& trackId, std::int64_t positionUs) {
    send(commandForSetPosition(positionContext(), trackId, positionUs));
}

void MprisService::seekBy(std::int64_t offsetUs) {
    send(commandForSeek(positionContext(), offsetUs));
}

void MprisService::send(std::optional<kit::ZoneCommand> command) {
    if (!command) return;
    // Queued: the bus call is answered first, and a service gone by then sends nothing.
    QMetaObject::invokeMethod(
        this, [this, command = std::move(*command)] { commands_(command); }, Qt::QueuedConnection);
}

void MprisService::announce(const QVariantMap& changed) {
    if (changed.isEmpty() || !registered_) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument names properties that changed without a value being sent; it is empty
    // because each change here carries its new value.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList{};
    bus_.send(signal);
}

}  // namespace quillet::ui
