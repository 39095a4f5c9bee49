#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QUrl>

#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::ui {
class NowPlayingCenter;
}

namespace quillet::app {

// What the desktop's now-playing display shows: the track (none: nothing plays), whether it
// plays, the position last reported and the artwork's address.
struct NowPlayingState {
    std::optional<kit::schemas::Track> track;
    bool playing = false;
    std::int64_t positionMs = 0;
    std::optional<QUrl> artworkUrl;

    bool operator==(const NowPlayingState&) const = default;
};

// The model's side of the desktop's now-playing display and media keys. Main thread only.
class NowPlayingDisplay {
  public:
    virtual ~NowPlayingDisplay() = default;
    virtual void show(const NowPlayingState& state) = 0;
    // The handler of the desktop's remote commands (media keys, the panel's buttons).
    virtual void onCommand(std::function<void(const kit::ZoneCommand&)> handler) = 0;
};

// The display through the desktop's now-playing centre.
class CenterNowPlaying final : public NowPlayingDisplay {
  public:
    explicit CenterNowPlaying(ui::NowPlayingCenter& center) : center_(center) {}
    void show(const NowPlayingState& state) override;
    void onCommand(std::function<void(const kit::ZoneCommand&)> handler) override;

  private:
    ui::NowPlayingCenter& center_;
};

}  // namespace quillet::app
