/*
 * Binds, steps and reads prepared SQLite statements, handing SQLite's failures back as values. A
 * Row borrows the statement's handle, so it shows whatever row the last step left there. Its
 * getters share one stored error, which stays until status() hands it out, while a failed bind or
 * step becomes an Error at once. A statement that has been stepped needs reset() before new
 * bindings, since SQLite refuses to bind one that is still running.
 */
#include "lib/sqlite/statement.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include <utility>

// Row::type() casts SQLite's raw code straight to ColumnType, so the two numberings must agree.
static_assert(SQLITE_INTEGER == 1 && SQLITE_FLOAT == 2 && SQLITE_TEXT == 3 && SQLITE_BLOB == 4 &&
              SQLITE_NULL == 5);

namespace quillet::sqlite {

namespace {

const char* type_name(ColumnType type) {
    switch (type) {
        case ColumnType::integer:
            return "INTEGER";
        case ColumnType::real:
            return "REAL";
        case ColumnType::text:
            return "TEXT";
        case ColumnType::blob:
            return "BLOB";
        case ColumnType::null:
            break;
    }
    return "NULL";
}

}  // namespace

// The first mismatch sticks: later calls return false without looking at their column, so status()
// names the original cause. Text at column 2 read as an integer gives "invalid column type TEXT at
// index 2, expected INTEGER".
bool Row::expect(int column, ColumnType wanted, bool null_allowed) {
    if (error_) return false;
    const ColumnType actual = type(column);
    if (actual == wanted || (null_allowed && actual == ColumnType::null)) return true;
    // An integer passes as a real because sqlite3_column_double converts it, so a stored 3 reads
    // as 3.0. The reverse is refused, as it could lose the fraction.
    if (wanted == ColumnType::real && actual == ColumnType::integer) return true;
    error_ = Error{SQLITE_MISMATCH, fmt::format("invalid column type {} at index {}, expected {}",
                                                type_name(actual), column, type_name(wanted))};
    return false;
}

ColumnType Row::type(int column) const {
    return static_cast<ColumnType>(sqlite3_column_type(statement_, column));
}

double Row::real(int column) {
    if (!expect(column, ColumnType::real, false)) return 0;
    return sqlite3_column_double(statement_, column);
}

std::int64_t Row::integer(int column) {
    if (!expect(column, ColumnType::integer, false)) return 0;
    return sqlite3_column_int64(statement_, column);
}

// The null test comes second, so nullopt stands for a NULL column or a failed check; only status()
// tells them apart.
std::optional<std::int64_t> Row::optional_integer(int column) {
    if (!expect(column, ColumnType::integer, true) || type(column) == ColumnType::null)
        return std::nullopt;
    return sqlite3_column_int64(statement_, column);
}

std::optional<double> Row::optional_real(int column) {
    if (!expect(column, ColumnType::real, true) || type(column) == ColumnType::null)
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

std::string Row::text(int column) {
    return std::string(text_view(column));
}

std::string_view Row::text_view(int column) {
    if (!expect(column, ColumnType::text, false)) return {};
    // The text is fetched before its size, because this call may convert the value to UTF-8 and
    // the byte count must describe that form.
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::optional<std::string> Row::optional_text(int column) {
    // NULL is sorted out first, since text() would record it as a mismatch.
    if (type(column) == ColumnType::null) return std::nullopt;
    std::string value = text(column);
    if (error_) return std::nullopt;
    return value;
}

std::vector<std::uint8_t> Row::blob(int column) {
    if (!expect(column, ColumnType::blob, false)) return {};
    // For a zero-length blob SQLite returns a null pointer and size 0, which makes an empty
    // vector.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool Row::boolean(int column) {
    return integer(column) != 0;
}

Result<void> Row::status() const {
    if (error_) return std::unexpected(*error_);
    return {};
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, self-assignment would finalise the handle and then store it again,
    // leaving it dangling.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

// The message is that of the connection's latest failure, so it must be read before another call
// on that connection. An empty statement has no connection and gets the general text for the code.
Error Statement::error(int code) const {
    sqlite3* db = sqlite3_db_handle(statement_);
    return Error{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

Result<void> Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(statement_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

Result<void> Statement::bind(int index, double value) {
    const int rc = sqlite3_bind_double(statement_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
    const int rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

Result<void> Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // A null pointer would bind NULL; an empty blob must stay a (zero-length) blob.
    const int rc = blob.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                                : sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(),
                                                      SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
    const int rc = sqlite3_bind_null(statement_, index);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

Result<void> Statement::bind(int index, const Value& value) {
    return std::visit([&](const auto& v) { return bind(index, v); }, value);
}

// Values go to placeholders 1, 2 and so on; a failure ends the loop with the earlier ones still
// bound.
Result<void> Statement::bind_values(std::span<const Value> values) {
    int index = 0;
    for (const Value& value : values) {
        if (auto bound = bind(++index, value); !bound) return bound;
    }
    return {};
}

Error no_row_error() {
    return Error{SQLITE_DONE, "query returned no rows"};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error(rc));
}

// Rows that come up on the way are discarded.
Result<void> Statement::run() {
    for (;;) {
        auto stepped = step();
        if (!stepped) return std::unexpected(stepped.error());
        if (!*stepped) return {};
    }
}

void Statement::reset() {
    // The result is ignored because it only repeats the last step's failure. Resetting keeps the
    // bindings, hence the separate call to clear them.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

}  // namespace quillet::sqlite
