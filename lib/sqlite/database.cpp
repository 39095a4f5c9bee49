#include "lib/sqlite/database.hpp"

#include <sqlite3.h>

#include <mutex>
#include <utility>

#include "lib/sqlite/statement_cache.hpp"

namespace quillet::sqlite {

namespace {

// Enough for every fixed statement of the catalogue; the texts that change with their input
// (filters with placeholder lists) come and go at the tail.
constexpr std::size_t kCacheCapacity = 96;

// SQLite keeps process-wide memory statistics by default, behind one global mutex that every
// allocation of every connection takes: readers on different threads then queue on it. Nothing
// here reads those statistics. The setting only takes before SQLite initialises itself, so it is
// made once, before the first connection opens (when something else initialised SQLite first,
// the call fails harmlessly and the statistics stay on).
void switch_memory_statistics_off() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

CachedStatement::~CachedStatement() {
    if (cache_ && statement_.handle()) cache_->give_back(std::move(sql_), std::move(statement_));
}

void Database::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

Database::Database(sqlite3* db)
    : db_(db), cache_(std::make_unique<StatementCache>(kCacheCapacity)) {}

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        cache_.reset();
        db_ = std::move(other.db_);
        cache_ = std::move(other.cache_);
    }
    return *this;
}
Database::~Database() {
    cache_.reset();
}

Result<Database> Database::open(const std::filesystem::path& path, Mode mode) {
    switch_memory_statistics_off();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == Mode::create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error error{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

Error Database::last_error() const {
    return Error{sqlite3_extended_errcode(db_.get()), sqlite3_errmsg(db_.get())};
}

Result<void> Database::exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        Error error{rc, message ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        return std::unexpected(std::move(error));
    }
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()),
                                      &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(last_error());
    }
    if (!statement) return std::unexpected(Error{SQLITE_MISUSE, "empty statement"});
    return Statement(statement);
}

Result<CachedStatement> Database::cached(std::string_view sql) {
    Statement statement = cache_->take(sql);
    if (!statement.handle()) {
        auto prepared = prepare(sql);
        if (!prepared) return std::unexpected(prepared.error());
        statement = std::move(*prepared);
    }
    return CachedStatement(cache_.get(), std::string(sql), std::move(statement));
}

void Database::set_busy_timeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_.get(), static_cast<int>(timeout.count()));
}

void Database::interrupt() {
    sqlite3_interrupt(db_.get());
}

std::int64_t Database::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_.get());
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_.get());
}

bool Database::in_transaction() const {
    return sqlite3_get_autocommit(db_.get()) == 0;
}

Result<Transaction> Transaction::begin(Database& db) {
    if (auto begun = db.exec("BEGIN"); !begun) return std::unexpected(begun.error());
    return Transaction(&db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
    if (db_ && db_->in_transaction()) (void)db_->exec("ROLLBACK");
}

Result<void> Transaction::commit() {
    auto committed = db_->exec("COMMIT");
    if (committed) db_ = nullptr;
    return committed;
}

}  // namespace quillet::sqlite
