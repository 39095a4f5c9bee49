#pragma once

#include <string>
#include <string_view>

#include "server/enrichment/reply_json.hpp"

// The small text rules of matching and tag proposals.
namespace quillet::enrichment {

// Each piece between U+0020 spaces gets its first character's full upper-case mapping; the
// rest of the piece and the spacing stay as they are ("hip hop" -> "Hip Hop", "UK garage" ->
// "UK Garage").
std::string title_case(std::string_view text);

// The display text of a MusicBrainz "artist-credit" array: each entry's name and join phrase,
// joined, then trimmed. Anything but an array (or nothing) gives the empty text.
std::string credit(const Json* value);

// The Sørensen–Dice coefficient of the character pairs of the two texts after
// text::normalize: 0 when either is empty, 1 when they are equal. Symmetric.
double similarity(std::string_view a, std::string_view b);

}  // namespace quillet::enrichment
