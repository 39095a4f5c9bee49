#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/enrichment/web_access.hpp"

// A front cover from the Cover Art Archive (no rate gate applies there).
namespace quillet::enrichment {

struct CoverOutcome {
    std::optional<std::string> base64;  // the first image found, standard Base64
    // When every address failed without an answer: the last transport error.
    std::optional<std::string> unreachable;
};

// Tries the addresses in order; an answer other than 200, or a body over 15 MiB, moves on.
CoverOutcome fetch_cover(const std::vector<std::string>& addresses);

}  // namespace quillet::enrichment
