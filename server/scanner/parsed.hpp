#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/track_tags.hpp"
#include "server/artwork/artwork_store.hpp"

namespace quillet::scanner {

// Everything the catalogue keeps of one audio file that the scan has read.
struct Parsed {
    std::string rel_path;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::string folder;     // parent part of rel_path, empty in the root
    std::string file_name;  // last component, extension included
    std::string title;
    std::optional<std::int64_t> track_no;
    formats::TrackTags tags;
    std::string format;  // "flac", "alac", "wav" or "aiff"
    std::uint32_t sample_rate = 0;
    std::uint8_t bits = 0;
    std::uint8_t channels = 0;
    std::uint64_t total_samples = 0;
    // FLAC: the STREAMINFO MD5; other containers: a hash of the audio bytes.
    std::array<std::uint8_t, 16> audio_identity{};
    std::array<std::uint8_t, 34> stream_info{};  // FLAC STREAMINFO body; zeros otherwise
    std::uint64_t audio_offset = 0;
    std::optional<std::uint64_t> metadata_end;  // absent when the FLAC block chain is broken
    std::optional<artwork::StoredArtwork> artwork;
    std::string artwork_origin;  // "embedded" or "folder"
    bool tags_incomplete = false;

    // The metadata block chain is broken, or the first audio frame had to be searched for.
    bool metadata_damaged() const { return !metadata_end || *metadata_end != audio_offset; }
};

}  // namespace quillet::scanner
