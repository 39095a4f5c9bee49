#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "lib/sqlite/error.hpp"
#include "lib/sqlite/statement.hpp"

struct sqlite3;

namespace quillet::sqlite {

class Database;
class StatementCache;

// A statement lent by a connection's cache; it goes back, reset and unbound, when the loan ends.
// The connection must outlive the loan.
class CachedStatement {
  public:
    CachedStatement(StatementCache* cache, std::string sql, Statement statement)
        : cache_(cache), sql_(std::move(sql)), statement_(std::move(statement)) {}
    ~CachedStatement();
    CachedStatement(CachedStatement&&) noexcept = default;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    Statement& operator*() { return statement_; }
    Statement* operator->() { return &statement_; }

  private:
    StatementCache* cache_;
    std::string sql_;
    Statement statement_;
};

// One SQLite connection; move-only, closed on destruction. Not thread-safe: one thread at a time
// (connections are opened without SQLite's own mutex; the catalogue's pool serialises them).
class Database {
  public:
    enum class Mode { existing, create };

    // Opens read-write without SQLite's own mutex; `create` makes the file when it is missing.
    static Result<Database> open(const std::filesystem::path& path, Mode mode);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Runs a batch of statements separated by semicolons.
    Result<void> exec(const std::string& sql);
    // Prepares a statement that is used once; for texts that change from call to call.
    Result<Statement> prepare(std::string_view sql);
    // Lends the prepared statement of a fixed text from this connection's cache.
    Result<CachedStatement> cached(std::string_view sql);

    void set_busy_timeout(std::chrono::milliseconds timeout);
    std::int64_t last_insert_rowid() const;
    // Makes the statement running on this connection fail as interrupted; callable from any
    // thread while the connection is open.
    void interrupt();
    std::int64_t changes() const;
    bool in_transaction() const;

    Error last_error() const;

  private:
    Database(sqlite3* db);

    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
    // Declared after db_ so that its statements are finalised before the connection closes.
    std::unique_ptr<StatementCache> cache_;
};

// A transaction on one connection: BEGIN when made, ROLLBACK on destruction unless committed.
class Transaction {
  public:
    static Result<Transaction> begin(Database& db);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result<void> commit();

  private:
    explicit Transaction(Database* db) : db_(db) {}
    Database* db_;
};

}  // namespace quillet::sqlite
