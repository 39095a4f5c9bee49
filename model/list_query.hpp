#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::model {

// Paging, sorting and filters of the track, album and artist lists, as read from a query string.
// Every field may be absent; the list operations give absent fields their meaning.
struct ListQuery {
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> limit;
    std::optional<std::string> sort;
    std::optional<std::string> order;
    std::optional<std::string> sampleRate;  // comma-separated
    std::optional<std::string> bits;        // comma-separated
    std::optional<std::int64_t> yearFrom;
    std::optional<std::int64_t> yearTo;
    std::optional<std::string> genre;  // comma-separated
    std::optional<std::string> label;  // comma-separated
    std::optional<std::string> folder;
    std::optional<std::int64_t> artistId;
    std::optional<std::int64_t> albumId;
    std::optional<bool> tagsIncomplete;
    std::optional<std::string> missing;  // comma-separated field names
    std::optional<bool> availableOnly;
};

}  // namespace quillet::model
