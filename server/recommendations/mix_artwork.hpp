#pragma once

#include <string>
#include <vector>

#include "model/track.hpp"

namespace quillet::recommendations {

// The first four distinct artwork hashes of the tracks, in track order.
std::vector<std::string> mix_artwork(const std::vector<quillet::model::Track>& tracks);

}  // namespace quillet::recommendations
