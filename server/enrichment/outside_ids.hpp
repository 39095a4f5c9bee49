#pragma once

#include <string_view>

// Ids that come from outside (web-service answers, file tags) and go into request paths. Only
// ids of these forms are used, so none can change the path or query of a request.
namespace quillet::enrichment {

// A MusicBrainz id: exactly 36 bytes, each a hyphen or an ASCII hexadecimal digit (either case).
bool is_mbid(std::string_view id);
// A Wikidata item: "Q" followed by one or more ASCII digits.
bool is_wikidata_item(std::string_view id);

}  // namespace quillet::enrichment
