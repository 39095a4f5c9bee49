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

// The artists of the search page as rows for its QML strip, artwork keys resolved to the
// server's addresses.
namespace quillet::app {

// The server's address of the artwork at `size` pixels; empty without a key.
QString artworkAddress(const kit::QuilletServer& server, const std::optional<std::string>& key,
                       int size);

// "artistId", "name" and "artworkUrl" (300 pixels, for a round portrait).
QList<QByteArray> artistRowRoles();
QList<QVariantList> artistRows(const std::vector<kit::schemas::Artist>& artists,
                               const kit::QuilletServer& server);

}  // namespace quillet::app
