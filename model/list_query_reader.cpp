/*
 * Describes the query parameters of the list endpoints in one table and reads a query string into
 * a ListQuery through the generic reader. Each entry ties a key to the member that receives its
 * value and to the text that documents it.
 */
#include "model/list_query_reader.hpp"

#include <array>

namespace quillet::model {

namespace {

using Field = QueryField<ListQuery>;

// The array size is written out, so a new ListQuery field needs both an entry and a larger count.
// Entry order is the order of the documented parameters. Limits and defaults in the descriptions
// are not applied here: `limit=5000` reads as 5000, and the list operations bound it.
constexpr std::array<Field, 16> parameters = {{
    query_field<&ListQuery::offset>("offset", ""),
    query_field<&ListQuery::limit>("limit", "Default 100, at most 1000."),
    query_field<&ListQuery::sort>(
        "sort",
        "Albums: `title`, `artist`, `year`, `added`. Tracks: `title`, `artist`, `album`,\n"
        "`year`, `added`, `duration`. Artists: `name`, `albums`."),
    query_field<&ListQuery::order>("order", "`asc` (default) or `desc`."),
    query_field<&ListQuery::sampleRate>("sampleRate",
                                        "Comma-separated sample rates in Hz, e.g. `96000,192000`."),
    query_field<&ListQuery::bits>("bits", "Comma-separated bit depths, e.g. `24`."),
    query_field<&ListQuery::yearFrom>("yearFrom", ""),
    query_field<&ListQuery::yearTo>("yearTo", ""),
    query_field<&ListQuery::genre>("genre", "Comma-separated genre names."),
    query_field<&ListQuery::label>("label", "Comma-separated labels."),
    query_field<&ListQuery::folder>("folder", "Folder prefix relative to the source root."),
    query_field<&ListQuery::artistId>("artistId", ""),
    query_field<&ListQuery::albumId>("albumId", ""),
    query_field<&ListQuery::tagsIncomplete>(
        "tagsIncomplete",
        "Only tracks with incomplete tags (title, artist or album missing in the file)."),
    query_field<&ListQuery::missing>(
        "missing",
        "Comma-separated fields that must be missing: `artwork`, `year`, `genre`, `label`,\n"
        "`composer`, `trackNo`. Several fields are OR-ed. Used to find what to complete."),
    query_field<&ListQuery::availableOnly>("availableOnly",
                                           "Hide unavailable tracks (default true)."),
}};

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const QueryField<ListQuery>> QueryFields<ListQuery>::fields() {
    return parameters;
}

// Passes on the generic reader's result unchanged, error message included.
std::expected<ListQuery, std::string> read_list_query(std::string_view query) {
    return read_query<ListQuery>(query);
}

}  // namespace quillet::model
