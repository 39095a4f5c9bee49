#pragma once

#include <cstdint>
#include <string_view>

#include "server/library/catalogue/connection.hpp"

// One-line runners of the scanner's fixed statements, on the connection's statement cache.
namespace quillet::library::scan {

// The cached statement of `sql` with the arguments bound to its placeholders in order.
template <class... Args>
db::Result<sqlite::CachedStatement> bound(sqlite::Database& db, std::string_view sql,
                                          const Args&... args) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto done = (*statement)->bind_all(args...); !done) return std::unexpected(done.error());
    return statement;
}

// Runs a statement without rows.
template <class... Args>
db::Result<void> execute(sqlite::Database& db, std::string_view sql, const Args&... args) {
    auto statement = bound(db, sql, args...);
    if (!statement) return std::unexpected(statement.error());
    return (*statement)->run();
}

// Runs a statement that must yield one row and returns its first column as an integer.
template <class... Args>
db::Result<std::int64_t> fetch_integer(sqlite::Database& db, std::string_view sql,
                                       const Args&... args) {
    auto statement = bound(db, sql, args...);
    if (!statement) return std::unexpected(statement.error());
    return sqlite::single_row(**statement, [](sqlite::Row& row) { return row.integer(0); });
}

}  // namespace quillet::library::scan
