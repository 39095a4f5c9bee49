#pragma once

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue {

// Settles what no single track decides, over the whole catalogue, inside the scan's final
// transaction: the album artist of albums grouped by folder (their tracks' one primary artist, or
// "Various Artists" when there are several), every album's cover (the one most of its tracks
// carry), and the removal of albums, artists and genres nothing refers to any more.
db::Result<void> finalize(sqlite::Database& db);

}  // namespace quillet::catalogue
