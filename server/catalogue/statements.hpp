#pragma once

#include <cstdint>
#include <string_view>

#include "server/catalogue/connection.hpp"

// One-line runners of fixed statements on a connection, for the catalogue's own files.
namespace quillet::catalogue {

// Runs a prepared statement without rows, then makes it ready for its next use.
template <class... Args>
db::Result<void> execute(sqlite::Statement& statement, const Args&... args) {
    statement.reset();
    auto done = statement.bind_all(args...);
    if (done) done = statement.run();
    statement.reset();
    return done;
}

// Runs a prepared statement that must yield one row and returns its first column as an integer,
// then makes it ready for its next use.
template <class... Args>
db::Result<std::int64_t> fetch_integer(sqlite::Statement& statement, const Args&... args) {
    statement.reset();
    if (auto bound = statement.bind_all(args...); !bound) return std::unexpected(bound.error());
    auto value = sqlite::single_row(statement, [](sqlite::Row& row) { return row.integer(0); });
    statement.reset();
    return value;
}

// The cached statement of `sql` with the arguments bound to its placeholders in order.
template <class... Args>
db::Result<sqlite::CachedStatement> bound(sqlite::Database& db, std::string_view sql,
                                          const Args&... args) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto done = (*statement)->bind_all(args...); !done) return std::unexpected(done.error());
    return statement;
}

// The same on the connection's statement cache.
template <class... Args>
db::Result<void> execute(sqlite::Database& db, std::string_view sql, const Args&... args) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    return execute(**statement, args...);
}

template <class... Args>
db::Result<std::int64_t> fetch_integer(sqlite::Database& db, std::string_view sql,
                                       const Args&... args) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    return fetch_integer(**statement, args...);
}

}  // namespace quillet::catalogue
