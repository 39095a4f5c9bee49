#pragma once

#include <array>
#include <string_view>

namespace quillet::catalogue::db {

// The migration scripts in order; script n leaves the schema at version n.
extern const std::array<std::string_view, 9> kMigrations;

}  // namespace quillet::catalogue::db
