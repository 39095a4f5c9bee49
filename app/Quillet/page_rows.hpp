#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"

// The rows that the drill-down and search pages hand to their QML lists: albums, tracks and
// artists as plain role values, artwork keys resolved to the server's addresses.
namespace quillet::app {

// The server's address of the artwork at `size` pixels; empty without a key.
QString artworkAddress(const kit::QuilletServer& server, const std::optional<std::string>& key,
                       int size);

// "albumId", "title", "artist" (empty without one), "artistId" (undefined without one),
// "artworkUrl" (300 pixels), "quality" and "hiRes".
QList<QByteArray> albumRowRoles();
QList<QVariantList> albumRows(const std::vector<kit::schemas::Album>& albums,
                              const kit::QuilletServer& server);

// "trackId", "title", "artist", "album" (empty without one), "discNo" (undefined without one),
// "trackNo" (the same), "duration", "quality", "hiRes", "available" and "favorite".
QList<QByteArray> trackRowRoles();
QList<QVariantList> trackRows(const std::vector<kit::schemas::Track>& tracks);

// "artistId", "name" and "artworkUrl" (300 pixels, for a round portrait).
QList<QByteArray> artistRowRoles();
QList<QVariantList> artistRows(const std::vector<kit::schemas::Artist>& artists,
                               const kit::QuilletServer& server);

// The tracks that can be played, in list order.
std::vector<kit::schemas::Track> availableTracks(const std::vector<kit::schemas::Track>& tracks);

}  // namespace quillet::app
