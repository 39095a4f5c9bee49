#pragma once

#include <string>
#include <vector>

#include "mcp/json_text.hpp"

// The tag fields an assistant may change, taken from the server's `TagEdit` declaration: each
// field is a tool argument named in lower-case words joined by "_" ("album_artist") and is sent
// under the server's own name ("albumArtist").
namespace quillet::mcp::tools {

// The `TagEdit` object of edit_tags: a member for each field given in a usable form (a string,
// an integer as `n` reads it, or a list whose string elements are kept). Others are left out.
Json tag_edit(const Json& arguments);

// The property schemas of the ten field arguments, with their types and no descriptions.
Json tag_edit_properties();

// The server's names of the fields that a MusicBrainz release fills: every field but composers.
std::vector<std::string> release_fields();

}  // namespace quillet::mcp::tools
