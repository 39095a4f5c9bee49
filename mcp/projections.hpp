#pragma once

#include <string>

#include "mcp/json_text.hpp"

// The compact forms in which the tools hand the server's records to the assistant. Pure
// functions: any JSON value is accepted (for a value that is no object every source counts as
// missing), every listed member is always present, and a missing source gives null.
namespace quillet::mcp::tools {

// "artist", "artistId", "hasCover", "id", "label", "quality", "seconds", "title", "tracks", "year"
Json album(const Json& album);
// "album", "albumArtist", "artist", "available", "composer", "discNo", "favorite", "file",
// "folder", "genres", "hasCover", "id", "quality", "seconds", "tagsIncomplete", "title",
// "trackNo", "year"
Json track(const Json& track);
// "albums", "id", "name", "tracks" of a server `Artist`.
Json artist_summary(const Json& artist);
// "albums" (through `album`), "reason", "title" of a server `RecommendationSection`.
Json section_summary(const Json& section);

// The projection of each element of a list; [] for anything else.
Json map_list(const Json& value, Json (*projection)(const Json&));

// "24/96": the bit depth as JSON text, "/", the sample rate in kHz in its shortest form.
std::string quality(const Json& bits, const Json& sample_rate);

// The member's value, or null when `record` is no object or lacks it.
Json copied(const Json& record, const char* key);

}  // namespace quillet::mcp::tools
