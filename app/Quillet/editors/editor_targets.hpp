#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QUuid>

#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// A request for the tag editor: the tracks to edit. Each request has a fresh id, so that asking
// twice for the same tracks still opens the editor anew.
struct TagTarget {
    QUuid id = QUuid::createUuid();
    std::vector<kit::schemas::Track> tracks;
};

// A request for the album information sheet: the album to complete from the web.
struct AlbumInfoTarget {
    std::int64_t id = 0;
    QString title;
    bool hasCover = false;
};

}  // namespace quillet::app
