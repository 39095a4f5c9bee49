/*
 * Hands a pressed command to the handler set last, within the same call.
 */
#include "app/Quillet/shell/fake_now_playing_fixture.hpp"

namespace quillet::app::testing {

bool FakeNowPlaying::press(const kit::ZoneCommand& command) {
    if (!handler_) return false;
    handler_(command);
    return true;
}

}  // namespace quillet::app::testing
