#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::zones {

// The most code points of a player's name that the server keeps.
inline constexpr std::size_t player_name_limit = 200;

// The most code points of a player id that the hub takes. An id is refused, not cut: a cut id
// would be another player's, and the player's zone would not have its id.
inline constexpr std::size_t player_id_limit = 200;

// True when `player_id` has at most `player_id_limit` code points. Pure; any thread.
bool fits_player_id_limit(std::string_view player_id);

// The part of a player's kind that the server keeps: cut as a name is. Pure; any thread.
std::string_view cut_player_kind(std::string_view kind);

// The part of a player's name that the server keeps: its first `player_name_limit` code points,
// cut between two of them, never inside a UTF-8 sequence (an ill-formed subsequence counts as one
// code point). Pure; any thread.
std::string_view cut_player_name(std::string_view name);

}  // namespace quillet::zones
