#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "model/enrichment.hpp"
#include "server/catalogue/library.hpp"
#include "server/enrichment/web_access.hpp"

// Finding which MusicBrainz release an album of the catalogue is: fingerprint votes from a
// sample of its tracks, lookups of the most-voted releases, and a search by title and artist,
// each candidate scored against the album. Runs on the calling (blocking) thread; holds no
// catalogue connection while it waits for a web service.
namespace quillet::enrichment {

// At most 8 candidates, best first. Web-service failures become notes; only "album not found",
// "none of this album's files are available" and database errors fail the call.
std::expected<model::AlbumMatchResult, std::string> match_album(catalogue::Library& library,
                                                                WebAccess& web,
                                                                std::int64_t album_id);

}  // namespace quillet::enrichment
