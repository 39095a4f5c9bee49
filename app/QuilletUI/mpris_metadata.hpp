#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/QuilletKit/types/schemas.hpp"

// What the app publishes about a track through MPRIS 2. Pure rules.
namespace quillet::ui {

// The object path that names a track in mpris:trackid: unique per catalogue id (a negative id
// gets an "n" in front, since a path element holds only letters, digits and "_").
QString mprisTrackId(std::int64_t trackId);

// The Metadata map of a track: mpris:trackid, xesam:title, xesam:artist (a list of one name),
// mpris:length in microseconds, xesam:album when the track has one and mpris:artUrl when a
// picture file is given.
QVariantMap mprisMetadata(const kit::schemas::Track& track, const std::optional<QUrl>& artFile);

inline constexpr char kMprisArtUrl[] = "mpris:artUrl";
inline constexpr char kMprisTrackId[] = "mpris:trackid";
inline constexpr char kMprisLength[] = "mpris:length";

// PlaybackStatus: "Stopped" without a track, else "Playing" or "Paused".
QString mprisPlaybackStatus(bool hasTrack, bool playing);

}  // namespace quillet::ui
