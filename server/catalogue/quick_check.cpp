/*
 * Runs SQLite's quick check on its own connection and sorts failures in two: damage becomes a
 * finding, while other errors stay errors.
 */
#include "server/catalogue/quick_check.hpp"

#include <sqlite3.h>

#include <chrono>

namespace quillet::catalogue {

namespace {

// Damage bad enough to stop the check (or to keep it from reading the schema) is its finding.
db::Result<std::vector<std::string>> finding_or_failure(const db::Error& error) {
    // The low byte is the primary code, so extended codes match too: 779 & 0xff is 11,
    // SQLITE_CORRUPT.
    const int primary = error.code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return std::vector<std::string>{error.message};
    }
    return std::unexpected(error);
}

}  // namespace

db::Result<std::vector<std::string>> quick_check(const std::filesystem::path& path,
                                                 std::stop_token stop) {
    auto db = sqlite::Database::open(path, sqlite::Database::Mode::existing);
    if (!db) return finding_or_failure(db.error());
    db->set_busy_timeout(std::chrono::seconds(10));
    // Declared after `db`, so it is destroyed first and cannot reach a closed connection.
    const std::stop_callback interrupt(stop, [&db] { db->interrupt(); });
    // An interrupt sent before a statement runs has no effect on it, so an earlier stop is caught
    // here.
    if (stop.stop_requested()) return std::unexpected(db::Error{SQLITE_INTERRUPT, "interrupted"});
    auto statement = db->prepare("PRAGMA quick_check(" + std::to_string(kQuickCheckProblems) + ")");
    if (!statement) return finding_or_failure(statement.error());
    auto lines = sqlite::collect(*statement, [](sqlite::Row& row) { return row.text(0); });
    if (!lines) return finding_or_failure(lines.error());
    if (lines->size() == 1 && lines->front() == "ok") lines->clear();
    return lines;
}

}  // namespace quillet::catalogue
