#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/track.hpp"
#include "server/enrichment/release_reading.hpp"

// Which release track each album track takes its data from. Pure.
namespace quillet::enrichment {

// Track id to index into `release_tracks`; each id and each index at most once. Passes: the
// recognised recording, then the position (lengths within 30 s), then the title (similarity of
// 0.6 or more), and when none of those paired anything and the counts are equal, the order of
// disc, track number and file name.
std::unordered_map<std::int64_t, std::size_t> pair_tracks(
    const std::vector<model::Track>& tracks, const std::vector<ReleaseTrack>& release_tracks,
    const std::unordered_map<std::int64_t, std::string>& recordings);

}  // namespace quillet::enrichment
