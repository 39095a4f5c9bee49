/*
 * Runs cached prepared statements on the caller's connection and returns plain integers, passing
 * on the error of whichever step fails first: preparing, binding or stepping.
 */
#include "server/catalogue/count_query.hpp"

namespace quillet::catalogue::query {

db::Result<std::int64_t> count(sqlite::Database& db, std::string_view sql,
                               std::span<const sqlite::Value> values) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_values(values); !bound) {
        return std::unexpected(bound.error());
    }
    auto counted = sqlite::first_row(**statement, [](sqlite::Row& row) { return row.integer(0); });
    if (!counted) return std::unexpected(counted.error());
    // A statement that yields no row counts as 0 and is not an error.
    return counted->value_or(0);
}

db::Result<std::vector<std::int64_t>> query_ids(sqlite::Database& db, std::string_view sql,
                                                std::span<const sqlite::Value> values) {
    return query_rows(db, sql, values, [](sqlite::Row& row) { return row.integer(0); });
}

}  // namespace quillet::catalogue::query
