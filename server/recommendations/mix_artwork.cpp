/*
 * Gathers artwork hashes by searching the few already taken; tracks without artwork are skipped,
 * so the result may hold fewer than four or none.
 */
#include "server/recommendations/mix_artwork.hpp"

#include <algorithm>

namespace quillet::recommendations {

std::vector<std::string> mix_artwork(const std::vector<quillet::model::Track>& tracks) {
    std::vector<std::string> hashes;
    for (const auto& track : tracks) {
        if (hashes.size() == 4) break;
        if (track.artwork && std::ranges::find(hashes, *track.artwork) == hashes.end())
            hashes.push_back(*track.artwork);
    }
    return hashes;
}

}  // namespace quillet::recommendations
