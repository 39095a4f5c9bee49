#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/tag_edit.hpp"
#include "model/track.hpp"
#include "server/enrichment/release_reading.hpp"

namespace quillet::enrichment {

// The tags to propose for one album track from its release track and the release summary.
// `fields`: the selected field names (exact, case-sensitive); none selects every field. Pure.
model::TagEdit proposal(const model::Track& track, const ReleaseTrack& release_track,
                        const ReleaseInfo& release,
                        const std::optional<std::vector<std::string>>& fields);

}  // namespace quillet::enrichment
