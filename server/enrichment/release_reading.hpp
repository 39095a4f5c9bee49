#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enrichment.hpp"
#include "server/enrichment/reply_json.hpp"

// MusicBrainz release objects read into our own values. Missing or mistyped members fall back
// to defaults; nothing here fails or makes a request.
namespace quillet::enrichment {

struct ReleaseTrack {
    std::int64_t disc = 1;      // the medium's position
    std::int64_t position = 0;  // on its medium; 0 when not given
    std::string title;
    std::string artist;  // credited artist text
    std::string recording_id;
    std::optional<std::int64_t> length_ms;
};

struct ReleaseInfo {
    std::optional<std::int64_t> year;
    std::string title;
    std::string artist;
    std::vector<std::string> genres;  // at most 3, title-cased
    std::optional<std::string> label;
    std::int64_t media_count = 1;
};

// `coverart` is the Cover Art Archive base; `source` "fingerprint" or "search".
model::ReleaseCandidate candidate_from_release(const Json& release, std::string_view source,
                                               std::string_view coverart);
// `extra`: genre names the caller adds (those of the release group).
ReleaseInfo release_info(const Json& release, const std::vector<std::string>& extra);
// Medium after medium, each in track order.
std::vector<ReleaseTrack> release_tracks(const Json& release);

}  // namespace quillet::enrichment
