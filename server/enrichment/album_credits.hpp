#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "model/credits.hpp"
#include "server/catalogue/library.hpp"
#include "server/enrichment/web_access.hpp"

// An album's credits from its MusicBrainz release, linked to the catalogue's artists and cached
// in the catalogue for 90 days. Runs on the calling (blocking) thread; holds no catalogue
// connection while it waits for a web service.
namespace quillet::enrichment {

inline constexpr std::int64_t cache_lifetime_seconds = 7'776'000;  // 90 days

// The stored record when it is younger than 90 days (unless `refresh`), else fetched (matching
// the album first when it has no release id) and stored. The error is the sentence for the
// client.
std::expected<model::AlbumCredits, std::string> fetch_album_credits(catalogue::Library& library,
                                                                    WebAccess& web,
                                                                    std::int64_t album_id,
                                                                    bool refresh);

}  // namespace quillet::enrichment
