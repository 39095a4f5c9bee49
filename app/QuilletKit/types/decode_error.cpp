/*
 * Turns a decode failure into readable text: a line for the failure, then its underlying failures,
 * each level indented two spaces deeper.
 */
#include "app/QuilletKit/types/decode_error.hpp"

namespace quillet::kit {

namespace {

// Calls itself for the underlying failures. The line break comes before each inner line, so the
// text never ends in one.
void append_error(std::string& out, const DecodeError& error, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += kind_text(error.kind);
    const std::string path = error.path_text();
    if (!path.empty()) {
        out += " at ";
        out += path;
    }
    out += ": ";
    out += error.description;
    for (const DecodeError& inner : error.underlying) {
        out += '\n';
        append_error(out, inner, depth + 1);
    }
}

}  // namespace

std::string_view kind_text(DecodeErrorKind kind) {
    switch (kind) {
        case DecodeErrorKind::keyNotFound:
            return "key not found";
        case DecodeErrorKind::valueNotFound:
            return "value not found";
        case DecodeErrorKind::typeMismatch:
            return "type mismatch";
        case DecodeErrorKind::dataCorrupted:
            return "data corrupted";
    }
    // Reached only when `kind` holds no listed enumerator; without it the function could end
    // without returning.
    return "data corrupted";
}

std::string DecodeError::path_text() const {
    std::string out;
    for (const CodingPathElement& element : path) {
        if (const std::string* key = std::get_if<std::string>(&element)) {
            // The dot separates a key from what precedes it, so "artists", 1, "name" gives
            // artists[1].name.
            if (!out.empty()) out += '.';
            out += *key;
        } else {
            out += '[';
            out += std::to_string(std::get<std::size_t>(element));
            out += ']';
        }
    }
    return out;
}

std::string DecodeError::to_string() const {
    std::string out;
    append_error(out, *this, 0);
    return out;
}

}  // namespace quillet::kit
