#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/track_tags.hpp"

namespace quillet::catalogue {

// The stored cover of a read file, as its artwork row records it.
struct ScannedArtwork {
    std::string hash;
    std::uint32_t width = 0;  // of the decoded source picture
    std::uint32_t height = 0;

    bool operator==(const ScannedArtwork&) const = default;
};

// Everything the catalogue keeps of one audio file that a scan has read: the values of its track
// row and of the rows around it (album, artists, genres, artwork, search).
struct ScannedFile {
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
    std::optional<ScannedArtwork> artwork;
    std::string artwork_origin;  // "embedded" or "folder"
    bool tags_incomplete = false;
    // A picture of the file was left without a cover only because the library that decodes its
    // kind is not installed: the row is not final and a later scan reads the file again.
    bool cover_waiting = false;

    // The metadata block chain is broken, or the first audio frame had to be searched for.
    bool metadata_damaged() const { return !metadata_end || *metadata_end != audio_offset; }
};

// A stored track row of a scanned source, as the scan's change test needs it.
struct StoredFile {
    std::string rel_path;
    std::int64_t id = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool available = false;
    bool cover_waiting = false;  // see ScannedFile::cover_waiting
};

}  // namespace quillet::catalogue
