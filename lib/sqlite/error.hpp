#pragma once

#include <expected>
#include <string>

// The one error type of the SQLite wrapper: SQLite's result code and its own description.
namespace quillet::sqlite {

struct Error {
    int code = 0;  // SQLite's extended result code (SQLITE_MISMATCH for a column of the wrong type)
    std::string message;  // SQLite's text, shown to users as it is

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace quillet::sqlite
