#pragma once

#include <QString>

#include "app/QuilletKit/types/schemas.hpp"

// The display texts of an artist's background record.
namespace quillet::ui {

// The short facts: kind (Person, Group, Orchestra and Choir translated), country, life span
// ("begin – end", or "Since begin" without an end; nothing without a begin) and disambiguation,
// those present joined with " · ".
QString artistFacts(const kit::schemas::ArtistAbout& about);

// The title of an outside link's chip ("official" gives "Official Site"); a kind outside the
// table is capitalised word by word and not translated.
QString linkTitle(const QString& kind);

}  // namespace quillet::ui
