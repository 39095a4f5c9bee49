/*
 * Passes the model's now-playing state to the desktop's centre, field by field, and the centre's
 * commands back to the model's handler.
 */
#include "app/Quillet/shell/now_playing_display.hpp"

#include "app/QuilletUI/now_playing_center.hpp"

namespace quillet::app {

void CenterNowPlaying::show(const NowPlayingState& state) {
    center_.update(state.track, state.playing, state.positionMs, state.artworkUrl);
}

void CenterNowPlaying::onCommand(std::function<void(const kit::ZoneCommand&)> handler) {
    center_.onCommand = std::move(handler);
}

}  // namespace quillet::app
