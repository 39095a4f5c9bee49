/*
 * Tests ids byte by byte against a fixed shape, without any request, so an empty id or one holding
 * a slash, question mark or space is refused.
 */
#include "server/enrichment/outside_ids.hpp"

#include <algorithm>

namespace quillet::enrichment {

bool is_mbid(std::string_view id) {
    return id.size() == 36 && std::ranges::all_of(id, [](char c) {
               return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                      (c >= 'A' && c <= 'F');
           });
}

bool is_wikidata_item(std::string_view id) {
    return id.size() >= 2 && id[0] == 'Q' &&
           std::ranges::all_of(id.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quillet::enrichment
