#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Matching an album against MusicBrainz releases, and applying one of them.
namespace quillet::model {

struct ReleaseCandidate {
    std::string id;  // the release MBID
    std::string title;
    std::string artist;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::optional<std::string> label;
    std::optional<std::string> catalogNumber;
    std::int64_t trackCount = 0;
    std::int64_t discCount = 0;
    double score = 0;  // 0 to 1; written as null when not finite
    std::int64_t recognizedTracks = 0;
    std::string source;  // "fingerprint" or "search"
    std::optional<std::string> coverUrl;
    std::string url;
};

struct AlbumMatchResult {
    std::int64_t albumId = 0;
    std::int64_t fingerprinted = 0;
    std::int64_t recognized = 0;
    std::vector<std::string> notes;
    std::vector<ReleaseCandidate> candidates;  // best first
};

struct AlbumEnrichRequest {
    std::string releaseId;
    bool dryRun = false;
    bool cover = false;
    bool onlyMissing = false;
    std::optional<std::vector<std::string>> fields;  // none: all fields
};

}  // namespace quillet::model
