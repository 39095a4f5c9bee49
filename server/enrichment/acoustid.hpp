#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "server/enrichment/web_access.hpp"

// Looking a fingerprint up at AcoustID, through its rate gate; blocks the calling thread.
namespace quillet::enrichment {

struct Recognized {
    std::string recording_id;
    std::vector<std::string> release_ids;  // in the answer's order, repeats kept
};

// The best recording of results scoring 0.5 or more (score plus 0.001 per release; the first of
// equals), none when no recording counts, or the error sentence.
std::expected<std::optional<Recognized>, std::string> acoustid_lookup(
    WebAccess& web, const std::string& key, std::uint64_t duration, const std::string& fingerprint);

}  // namespace quillet::enrichment
