#pragma once

#include <expected>
#include <string>

// The one error type of the Avahi wrapper: Avahi's error code and its description.
namespace quillet::avahi {

struct Error {
    int code = 0;         // Avahi's error code (one of the negative AVAHI_ERR_* values)
    std::string message;  // Avahi's text for it, or the system's when a thread could not start

    // The error of an Avahi error code, with Avahi's text.
    static Error of(int code);

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace quillet::avahi
