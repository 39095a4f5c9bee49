#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QUrl>

#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::ui {

// The app's link to the desktop's now-playing display and media keys: it publishes the selected
// zone's track and turns the desktop's remote commands into zone commands. The owner sets
// `onCommand` and calls `update` whenever the track, the play state or the position changes.
// Main thread only.
class NowPlayingCenter {
  public:
    NowPlayingCenter();
    ~NowPlayingCenter();
    NowPlayingCenter(const NowPlayingCenter&) = delete;
    NowPlayingCenter& operator=(const NowPlayingCenter&) = delete;

    // Called on the main thread for every remote command received.
    std::function<void(const kit::ZoneCommand&)> onCommand;

    // `track` absent: nothing plays. `artworkUrl` absent: the track has no artwork.
    void update(const std::optional<kit::schemas::Track>& track, bool playing,
                std::int64_t positionMs, const std::optional<QUrl>& artworkUrl);
};

}  // namespace quillet::ui
