#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "server/library/catalogue/connection.hpp"

namespace quillet::library::query {

// Runs a statement that yields one integer (a count) with `values` bound in order.
db::Result<std::int64_t> count(sqlite::Database& db, std::string_view sql,
                               std::span<const sqlite::Value> values);

}  // namespace quillet::library::query
