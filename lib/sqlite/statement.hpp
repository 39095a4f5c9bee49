#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/sqlite/error.hpp"

struct sqlite3_stmt;

namespace quillet::sqlite {

// A value bound to a placeholder of a statement assembled at run time.
using Value = std::variant<std::int64_t, std::string>;

// A column's storage class (the values are SQLite's own).
enum class ColumnType { integer = 1, real = 2, text = 3, blob = 4, null = 5 };

// Reads the columns of the current row. Each getter checks the column's storage class; the first
// mismatch is kept and reported by status(), and the getters then return empty values, so a row
// is read in one go and checked once.
class Row {
  public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    std::int64_t integer(int column);
    std::optional<std::int64_t> optional_integer(int column);
    double real(int column);
    std::optional<double> optional_real(int column);
    std::string text(int column);
    // The text without a copy: valid until the statement steps again or is reset.
    std::string_view text_view(int column);
    std::optional<std::string> optional_text(int column);
    std::vector<std::uint8_t> blob(int column);
    bool boolean(int column);  // an integer column: zero is false

    ColumnType type(int column) const;

    Result<void> status() const;

  private:
    bool expect(int column, ColumnType wanted, bool null_allowed);

    sqlite3_stmt* statement_;
    std::optional<Error> error_;
};

// One prepared statement; move-only, finalised on destruction. Placeholders count from 1.
class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Result<void> bind(int index, std::int64_t value);
    template <std::integral T>
    Result<void> bind(int index, T value) {
        return bind(index, static_cast<std::int64_t>(value));
    }
    Result<void> bind(int index, double value);
    Result<void> bind(int index, std::string_view text);
    Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Result<void> bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Result<void> bind(int index, std::span<const std::uint8_t> blob);
    Result<void> bind(int index, std::nullopt_t);
    Result<void> bind(int index, const Value& value);
    template <class T>
    Result<void> bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }

    // Binds the arguments to the placeholders 1, 2, ... in order.
    template <class... Args>
    Result<void> bind_all(const Args&... args) {
        int index = 0;
        Result<void> result;
        ((result = result ? bind(++index, args) : result), ...);
        return result;
    }
    Result<void> bind_values(std::span<const Value> values);

    // Advances to the next row: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until the statement is done (for statements without rows).
    Result<void> run();
    Row row() const { return Row(statement_); }

    // Makes the statement ready to run again and drops its bindings.
    void reset();

    sqlite3_stmt* handle() const { return statement_; }

  private:
    Error error(int code) const;

    sqlite3_stmt* statement_ = nullptr;
};

// Steps through every row of `statement`, calling `visit(Row&)` on each; the first step or column
// error ends the walk.
template <class Visit>
Result<void> for_each_row(Statement& statement, Visit&& visit) {
    for (;;) {
        auto stepped = statement.step();
        if (!stepped) return std::unexpected(stepped.error());
        if (!*stepped) return {};
        Row row = statement.row();
        visit(row);
        if (auto ok = row.status(); !ok) return ok;
    }
}

// Maps every row of `statement` with `map(Row&)`.
template <class Map>
auto collect(Statement& statement, Map&& map)
    -> Result<std::vector<std::invoke_result_t<Map&, Row&>>> {
    std::vector<std::invoke_result_t<Map&, Row&>> items;
    auto walked = for_each_row(statement, [&](Row& row) { items.push_back(map(row)); });
    if (!walked) return std::unexpected(walked.error());
    return items;
}

// Maps the first row of `statement`, if there is one.
template <class Map>
auto first_row(Statement& statement, Map&& map)
    -> Result<std::optional<std::invoke_result_t<Map&, Row&>>> {
    auto stepped = statement.step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return std::nullopt;
    Row row = statement.row();
    auto item = map(row);
    if (auto ok = row.status(); !ok) return std::unexpected(ok.error());
    return item;
}

// The error of a statement that had to yield a row and yielded none.
Error no_row_error();

// Maps the one row that `statement` must yield; no row is no_row_error().
template <class Map>
auto single_row(Statement& statement, Map&& map) -> Result<std::invoke_result_t<Map&, Row&>> {
    auto item = first_row(statement, map);
    if (!item) return std::unexpected(item.error());
    if (!*item) return std::unexpected(no_row_error());
    return std::move(**item);
}

}  // namespace quillet::sqlite
