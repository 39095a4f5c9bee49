#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::kit {

// One step of a coding path: the key of an object member or the position in an array.
using CodingPathElement = std::variant<std::string, std::size_t>;

// Why a JSON value did not decode into a record.
enum class DecodeErrorKind {
    keyNotFound,    // a required key is absent
    valueNotFound,  // a required value is null; or no alternative of a one-of fits
    typeMismatch,   // a value of another JSON kind than the one required
    dataCorrupted,  // unknown enumeration text, number out of its integer type, malformed JSON
};

// A failed decode: its kind, the path from the top of the reply to the failing value (the key
// itself included when a key is missing or null), and a description. A one-of that fits none
// of its alternatives carries their failures, in the order tried, in `underlying`.
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::dataCorrupted;
    std::vector<CodingPathElement> path;
    std::string description;
    std::vector<DecodeError> underlying;

    // "zones[0].currentTrack.replayGain"; empty for the top.
    std::string path_text() const;
    // "key not found at zones[0].id: ..." and, indented below, the underlying failures.
    std::string to_string() const;
};

std::string_view kind_text(DecodeErrorKind kind);  // "key not found", ...

}  // namespace quillet::kit
