/*
 * Maps desktop transport requests to zone commands without keeping state or sending anything.
 * Positions come in as microseconds and leave as milliseconds; an empty result tells the caller to
 * send nothing.
 */
#include "app/QuilletUI/mpris_commands.hpp"

#include <algorithm>
#include <limits>

namespace quillet::ui {

namespace zc = kit::zone_commands;

kit::ZoneCommand zoneCommandFor(RemoteCommand command) {
    switch (command) {
        case RemoteCommand::play:
            return zc::Play{};
        case RemoteCommand::pause:
            return zc::Pause{};
        case RemoteCommand::playPause:
            return zc::PlayPause{};
        case RemoteCommand::next:
            return zc::Next{};
        case RemoteCommand::previous:
            return zc::Previous{};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator is not handled.
    return zc::PlayPause{};
}

std::optional<kit::ZoneCommand> commandForSetPosition(const std::optional<PositionContext>& current,
                                                      const QString& trackId,
                                                      std::int64_t positionUs) {
    if (!current || trackId != current->trackId) return std::nullopt;
    // Both ends are allowed: position 0 and exactly the track's length still seek.
    if (positionUs < 0 || positionUs > current->lengthUs) return std::nullopt;
    return zc::Seek{positionUs / 1000};
}

std::optional<kit::ZoneCommand> commandForSeek(const std::optional<PositionContext>& current,
                                               std::int64_t offsetUs) {
    if (!current) return std::nullopt;
    // Saturating: an offset near the int64 limits must not wrap around.
    std::int64_t target = 0;
    // The sum overflows only when both operands have the same sign, so the sign of the offset
    // tells which limit to use.
    if (__builtin_add_overflow(current->positionUs, offsetUs, &target))
        target = offsetUs > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
    // Compared in microseconds, before the division, so one microsecond past the end already means
    // next.
    if (target > current->lengthUs) return zc::Next{};
    return zc::Seek{std::max<std::int64_t>(target, 0) / 1000};
}

}  // namespace quillet::ui
