#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/credits.hpp"
#include "server/catalogue/library.hpp"
#include "server/enrichment/reply_json.hpp"
#include "server/enrichment/web_access.hpp"

// Background on an artist from MusicBrainz, Wikidata and Wikipedia, cached in the catalogue for
// 90 days per artist and language. Runs on the calling (blocking) thread; holds no catalogue
// connection while it waits for a web service.
namespace quillet::enrichment {

// "zh-Hant" when `lang` begins with "zh", else "en".
std::string language_key(std::string_view lang);

std::expected<model::ArtistAbout, std::string> artist_about(catalogue::Library& library,
                                                            WebAccess& web, std::int64_t artist_id,
                                                            std::string_view lang, bool refresh);

// The only MusicBrainz artist scoring 95 or more whose name or an alias equals `name` (ASCII
// case aside); none when there is no such artist or more than one.
std::expected<std::optional<std::string>, std::string> search_artist(WebAccess& web,
                                                                     const std::string& name);

// A GET for JSON from Wikidata or Wikipedia: no rate gate, no retry.
std::expected<Json, std::string> get_json(const std::string& url,
                                          const std::optional<std::string>& language);

}  // namespace quillet::enrichment
