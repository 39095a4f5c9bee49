#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue {

// The id of the source whose root is exactly `root` (byte for byte), on the caller's connection.
db::Result<std::optional<std::int64_t>> source_id_for_root(sqlite::Database& db,
                                                           std::string_view root);

}  // namespace quillet::catalogue
