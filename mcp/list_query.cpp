/*
 * Builds the name and value pairs of a list request from a tool's JSON arguments. Pairs are
 * appended in one fixed order, whatever the order of the arguments, and a value that cannot be
 * used is dropped or replaced by its default instead of being reported.
 */
#include "mcp/list_query.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "mcp/arguments.hpp"

namespace quillet::mcp::tools {

QueryPairs list_query(const Json& arguments) {
    QueryPairs query;
    // Out-of-range numbers are moved to the nearest bound: 1000 becomes 200, 0 becomes 1.
    const std::int64_t limit = std::clamp<std::int64_t>(n(arguments, "limit").value_or(50), 1, 200);
    const std::int64_t offset = std::max<std::int64_t>(n(arguments, "offset").value_or(0), 0);
    query.emplace_back("limit", std::to_string(limit));
    query.emplace_back("offset", std::to_string(offset));
    query.emplace_back("sort", s(arguments, "sort").value_or("artist"));
    // Compares with the exact JSON string, so "DESC" and "asc" add no pair.
    if (const Json* order = member(arguments, "order"); order && *order == "desc")
        query.emplace_back("order", "desc");
    for (const char* key : {"genre", "label", "folder", "missing"})
        if (auto value = s(arguments, key)) query.emplace_back(key, std::move(*value));
    const std::pair<const char*, const char*> numbers[] = {{"year_from", "yearFrom"},
                                                           {"year_to", "yearTo"},
                                                           {"artist_id", "artistId"},
                                                           {"album_id", "albumId"}};
    for (const auto& [argument, key] : numbers)
        if (const auto value = n(arguments, argument))
            query.emplace_back(key, std::to_string(*value));
    if (const Json* rate = member(arguments, "sample_rate")) {
        // Strings pass through unparsed, so "96000,192000" or even "" is sent; a number must be a
        // JSON integer, so 96000.0 adds nothing.
        if (rate->is_string()) {
            query.emplace_back("sampleRate", rate->get<std::string>());
        } else if (const auto hz =
                       rate->is_number_integer() ? integer_value(*rate) : std::nullopt) {
            query.emplace_back("sampleRate", std::to_string(*hz));
        }
    }
    // The type is tested first because get<bool> throws for a non-boolean such as "true".
    if (const Json* incomplete = member(arguments, "tags_incomplete");
        incomplete && incomplete->is_boolean() && incomplete->get<bool>())
        query.emplace_back("tagsIncomplete", "true");
    return query;
}

}  // namespace quillet::mcp::tools
