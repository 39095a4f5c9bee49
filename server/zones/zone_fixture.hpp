#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/zones/zone.hpp"

// Compact zones and effect lists for the state-machine tests.
namespace quillet::zones::testing {

// "Load(play 12 @0) Autoplay[12 11] ZoneChanged Persist(queue)"; "" for no effects.
std::string describe(const Effects& effects);

// A zone "z" with one slot per id; `current` and `state` as given.
Zone zone_of(const std::vector<std::int64_t>& track_ids, std::optional<std::size_t> current,
             model::PlayState state = model::PlayState::playing, std::int64_t position_ms = 0);

std::vector<std::int64_t> track_ids(const Zone& zone);

}  // namespace quillet::zones::testing
