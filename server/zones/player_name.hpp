#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::zones {

// The most code points of a player's name that the server keeps.
inline constexpr std::size_t player_name_limit = 200;

// The part of a player's name that the server keeps: its first `player_name_limit` code points,
// cut between two of them, never inside a UTF-8 sequence (an ill-formed subsequence counts as one
// code point). Pure; any thread.
std::string_view cut_player_name(std::string_view name);

}  // namespace quillet::zones
