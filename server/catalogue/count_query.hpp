#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue::query {

// Runs a statement that yields one integer (a count) with `values` bound in order.
db::Result<std::int64_t> count(sqlite::Database& db, std::string_view sql,
                               std::span<const sqlite::Value> values);

// Runs a statement that yields one id per row (its first column), kept prepared on its connection,
// with `values` bound in order.
db::Result<std::vector<std::int64_t>> query_ids(sqlite::Database& db, std::string_view sql,
                                                std::span<const sqlite::Value> values);

// Runs a statement kept prepared on its connection with `values` bound in order, mapping each row
// with `map(Row&)`.
template <class Map>
auto query_rows(sqlite::Database& db, std::string_view sql, std::span<const sqlite::Value> values,
                Map&& map) -> db::Result<std::vector<std::invoke_result_t<Map&, sqlite::Row&>>> {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_values(values); !bound) {
        return std::unexpected(bound.error());
    }
    return sqlite::collect(**statement, map);
}

}  // namespace quillet::catalogue::query
