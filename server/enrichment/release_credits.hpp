#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/credits.hpp"
#include "server/enrichment/reply_json.hpp"

// The credits of a MusicBrainz release (with its recordings' and works' relationships) grouped
// by role. Pure.
namespace quillet::enrichment {

// The relationship types read, in the order groups are shown.
extern const std::vector<std::string> credit_roles;

struct RoleCredit {
    std::string role;
    model::CreditName name;
};

// One catalogue track: disc 1 and track number 0 when the catalogue has none.
struct TrackKey {
    std::int64_t disc = 1;
    std::int64_t number = 0;
    std::int64_t track_id = 0;
};

struct ReleaseCredits {
    std::vector<model::CreditGroup> album;
    std::vector<model::TrackCredits> tracks;
};

// The artist relationships of a release, recording or work whose type is a credit role.
std::vector<RoleCredit> artist_rels(const Json& entity);
// Groups in role order; a name with the same detail under one role is merged, its track
// positions joined.
std::vector<model::CreditGroup> group_credits(std::vector<RoleCredit> credits);
ReleaseCredits parse_release_credits(const Json& release, const std::vector<TrackKey>& keys);

}  // namespace quillet::enrichment
