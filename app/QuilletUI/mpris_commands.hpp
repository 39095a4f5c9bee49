#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/QuilletKit/link/zone_command.hpp"

// The desktop's transport commands (MPRIS 2 Player methods) as zone commands. Pure rules.
namespace quillet::ui {

// The transport methods that the app answers, each with one fixed zone command.
enum class RemoteCommand { play, pause, playPause, next, previous };

kit::ZoneCommand zoneCommandFor(RemoteCommand command);

// What the position methods are checked against: the published track.
struct PositionContext {
    QString trackId;  // the object path published as mpris:trackid
    std::int64_t lengthUs = 0;
    std::int64_t positionUs = 0;  // the current position, as published
};

// SetPosition(trackId, positionUs): `seek` to that position in milliseconds (truncated toward
// zero). Absent, so that the call is ignored, when nothing is published, the track id is not the
// published one (a stale request), or the position lies outside 0 … length.
std::optional<kit::ZoneCommand> commandForSetPosition(const std::optional<PositionContext>& current,
                                                      const QString& trackId,
                                                      std::int64_t positionUs);

// Seek(offsetUs), relative to the current position: `seek` to the new position, 0 at the least;
// past the end of the track it is `next`. Absent when nothing is published.
std::optional<kit::ZoneCommand> commandForSeek(const std::optional<PositionContext>& current,
                                               std::int64_t offsetUs);

}  // namespace quillet::ui
