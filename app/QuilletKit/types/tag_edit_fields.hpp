#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::kit {

// The tags to write in one tag edit. An unset field leaves that tag alone; an empty text, an
// empty list or a number of 0 or less clears it (the server's rule).
struct TagEditFields {
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> artists;
    std::optional<std::string> album;
    std::optional<std::string> albumArtist;
    std::optional<std::int64_t> trackNo;
    std::optional<std::int64_t> discNo;
    std::optional<std::int64_t> year;
    std::optional<std::vector<std::string>> genres;
    std::optional<std::string> label;
    std::optional<std::vector<std::string>> composers;

    // The edit object of the request: one key per set field ("title", "artists", "album",
    // "albumArtist", "trackNo", "discNo", "year", "genres", "label", "composers"), texts as
    // strings, lists as arrays of strings, numbers as integers; never a null.
    JsonValue json() const;

    friend bool operator==(const TagEditFields&, const TagEditFields&) = default;
};

}  // namespace quillet::kit
