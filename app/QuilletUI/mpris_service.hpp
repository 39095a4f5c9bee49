#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletUI/mpris_commands.hpp"

namespace quillet::ui {

// The app's MPRIS 2 media player on the session bus: the bus name
// org.mpris.MediaPlayer2.quillet and the object /org/mpris/MediaPlayer2 with the
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player interfaces. It publishes what it is
// given and hands every transport method to `commands`, queued on the main thread (the caller
// gets its reply first). Without a session bus it logs once and publishes nowhere.
// Main thread only.
class MprisPlayerInterface;

class MprisService : public QObject {
    Q_OBJECT
  public:
    static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.quillet";
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";

    // `raise` brings the app's main window to the front; none: the desktop may not ask for it.
    explicit MprisService(std::function<void(const kit::ZoneCommand&)> commands,
                          std::function<void()> raise = {});
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // A track (its Metadata map, which holds mpris:trackid and mpris:length) that plays or is
    // paused at `positionUs`.
    void showTrack(const QVariantMap& metadata, bool playing, std::int64_t positionUs);
    // Nothing plays: empty Metadata, "Stopped".
    void showNothing();
    // Replaces the Metadata map alone.
    void setMetadata(const QVariantMap& metadata);

    const QVariantMap& metadata() const { return metadata_; }
    QString playbackStatus() const;
    // The position now: the one given, advanced by the time since while playing, at most the
    // track's length.
    std::int64_t positionUs() const;

    bool canRaise() const { return bool(raise_); }
    // Called by the root interface: raises the window once the caller has its reply.
    void raise();

    // Called by the Player interface.
    void remote(RemoteCommand command);
    void setPosition(const QString& trackId, std::int64_t positionUs);
    void seekBy(std::int64_t offsetUs);

  private:
    std::optional<PositionContext> positionContext() const;
    void send(std::optional<kit::ZoneCommand> command);
    void announce(const QVariantMap& changed);

    std::function<void(const kit::ZoneCommand&)> commands_;
    std::function<void()> raise_;
    QDBusConnection bus_;
    bool registered_ = false;
    MprisPlayerInterface* player_ = nullptr;  // owned as a child

    QVariantMap metadata_;
    bool hasTrack_ = false;
    bool playing_ = false;
    std::int64_t positionUs_ = 0;
    QElapsedTimer positionSince_;
};

}  // namespace quillet::ui
