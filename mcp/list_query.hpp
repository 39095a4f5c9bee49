#pragma once

#include "mcp/api.hpp"
#include "mcp/json_text.hpp"

namespace quillet::mcp::tools {

// The query of /api/albums and /api/tracks from the arguments of list_albums and list_tracks:
// "limit" (default 50, 1 to 200), "offset" (default 0, never negative) and "sort" (default
// "artist") always; then "order" (only "desc"), "genre", "label", "folder", "missing",
// "yearFrom", "yearTo", "artistId", "albumId", "sampleRate" and "tagsIncomplete" when given. The
// server checks and interprets the values. Never fails.
QueryPairs list_query(const Json& arguments);

}  // namespace quillet::mcp::tools
