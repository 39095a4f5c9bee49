/*
 * Plain value types for one track, with no behaviour of their own. An optional member marks a
 * value that may be unknown; the others have defaults, so a track built without data still has
 * defined contents. The JSON declarations in track_json.hpp point at these members.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The track record and its parts, as clients see them.
namespace quillet::model {

struct ArtistRef {
    std::int64_t id = 0;
    std::string name;
};

struct AudioFormat {
    std::string codec;  // "flac", "alac", "wav" or "aiff"
    std::int64_t sampleRate = 0;
    std::int64_t bitsPerSample = 0;
    std::int64_t channels = 0;
    std::int64_t totalSamples = 0;
    std::string md5;
};

// Each value is optional by itself, so a track can have a gain without a peak, or track values
// without album values.
struct ReplayGain {
    std::optional<double> trackGain;
    std::optional<double> trackPeak;
    std::optional<double> albumGain;
    std::optional<double> albumPeak;
};

struct Track {
    std::int64_t id = 0;
    std::string title;
    std::string artist;
    std::vector<ArtistRef> artists;
    std::optional<std::int64_t> albumId;
    std::optional<std::string> album;
    std::optional<std::string> albumArtist;
    std::optional<std::int64_t> trackNo;
    std::optional<std::int64_t> discNo;
    std::optional<std::int64_t> year;
    std::optional<std::string> composer;
    std::vector<std::string> genres;
    std::int64_t durationMs = 0;
    AudioFormat format;
    ReplayGain replayGain;
    std::optional<std::string> artwork;
    std::string folder;
    std::string fileName;
    std::int64_t size = 0;
    bool available = false;
    bool tagsIncomplete = false;
    bool metadataDamaged = false;
    bool favorite = false;
    // Seconds since the Unix epoch, as the schema tells clients.
    std::int64_t addedAt = 0;
};

}  // namespace quillet::model
