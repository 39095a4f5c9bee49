#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::kit {

// Paging, sorting and filtering of one library list (albums, artists or tracks), as the app
// keeps its current filter and sends it as the list request's query.
struct ListQuery {
    std::int64_t offset = 0;
    std::int64_t limit = 200;
    std::optional<std::string> sort;  // passed to the server unchanged
    bool descending = false;
    std::vector<std::int64_t> sampleRates;  // Hz
    std::vector<std::int64_t> bits;
    std::optional<std::int64_t> yearFrom;
    std::optional<std::int64_t> yearTo;
    std::vector<std::string> genres;
    std::vector<std::string> labels;
    std::optional<std::string> folder;  // prefix relative to the source root
    std::optional<std::int64_t> artistId;
    std::optional<std::int64_t> albumId;

    // A filter is on: a sample rate, bit depth, genre or label list is not empty, or a year
    // bound or a folder (even an empty one) is set. Paging, sorting and the artist and album
    // ids do not count.
    bool isFiltered() const;

    // The (name, value) pairs of the request's query, in a fixed order: "offset", "limit",
    // then each of "sort", "order" ("desc"), "sampleRate", "bits", "genre", "label",
    // "yearFrom", "yearTo", "folder", "artistId", "albumId" that applies. Lists are joined with
    // "," and nothing is escaped here (the URL builder does that).
    std::vector<std::pair<std::string, std::string>> items() const;

    friend bool operator==(const ListQuery&, const ListQuery&) = default;
};

}  // namespace quillet::kit
