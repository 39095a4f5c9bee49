#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "model/enrichment.hpp"
#include "model/tag_edit.hpp"
#include "server/catalogue/library.hpp"
#include "server/enrichment/web_access.hpp"

// Applying one MusicBrainz release to an album: its tracks are paired with the release's, the
// proposed tags (and a front cover, when asked) go to the tag writer as one edit with undo
// backups, unpaired tracks are reported, and the release id is stored on the album. A dry run
// writes and stores nothing. Runs on the calling (blocking) thread and may take minutes.
namespace quillet::enrichment {

// The error is the sentence for the client ("not a MusicBrainz release id", "album not found",
// a MusicBrainz failure, a database error).
std::expected<model::TagEditResult, std::string> enrich_album(
    catalogue::Library& library, WebAccess& web, std::int64_t album_id,
    const model::AlbumEnrichRequest& request);

}  // namespace quillet::enrichment
