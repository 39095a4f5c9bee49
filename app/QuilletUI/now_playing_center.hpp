#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QUrl>

#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace quillet::ui {

class ArtworkFiles;
class MprisService;

// The app's link to the desktop's now-playing display and media keys: it publishes the selected
// zone's track and turns the desktop's remote commands into zone commands. The owner sets
// `onCommand` and calls `update` whenever the track, the play state or the position changes.
// On Linux the desktop is told through MPRIS 2 on the session bus (see MprisService); the
// track's picture is downloaded once per track and handed over as a file in the app's cache
// folder. Main thread only.
class NowPlayingCenter {
  public:
    NowPlayingCenter();
    ~NowPlayingCenter();
    NowPlayingCenter(const NowPlayingCenter&) = delete;
    NowPlayingCenter& operator=(const NowPlayingCenter&) = delete;

    // Called on the main thread for every remote command received.
    std::function<void(const kit::ZoneCommand&)> onCommand;
    // Called on the main thread when the desktop asks to bring the app's window up.
    std::function<void()> onRaise;

    // `track` absent: nothing plays. `artworkUrl` absent: the track has no artwork.
    void update(const std::optional<kit::schemas::Track>& track, bool playing,
                std::int64_t positionMs, const std::optional<QUrl>& artworkUrl);

  private:
    void loadArtwork(const std::optional<QUrl>& url);
    void artworkArrived(const QUrl& url, QNetworkReply& reply);

    std::optional<QUrl> artworkFor_;  // the artwork URL most recently requested
    std::optional<QUrl> artwork_;     // the file of the picture downloaded from `artworkFor_`
    std::optional<std::int64_t> lastTrackId_;

    std::unique_ptr<ArtworkFiles> files_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QObject> downloads_;  // the context of the running downloads' callbacks
    std::unique_ptr<MprisService> mpris_;
};

}  // namespace quillet::ui
