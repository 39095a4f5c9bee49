/*
 * Plain records for albums, artists and genres, where the detail types combine one such record
 * with its lists of albums or tracks, so that a list view can use the small form alone.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/track.hpp"

// Album, artist and genre records.
namespace quillet::model {

struct Album {
    std::int64_t id = 0;
    std::string title;
    std::optional<ArtistRef> artist;
    std::optional<std::int64_t> year;
    std::optional<std::string> label;
    std::optional<std::string> artwork;
    std::int64_t trackCount = 0;
    std::int64_t durationMs = 0;
    std::int64_t maxSampleRate = 0;
    std::int64_t maxBitsPerSample = 0;
    std::int64_t addedAt = 0;
};

struct AlbumDetail {
    Album album;
    std::vector<Track> tracks;
};

struct Artist {
    std::int64_t id = 0;
    std::string name;
    // Empty means that there is no separate sort name, which is different from an empty text.
    std::optional<std::string> sortName;
    std::int64_t albumCount = 0;
    std::int64_t trackCount = 0;
    std::optional<std::string> artwork;
};

struct ArtistDetail {
    Artist artist;
    std::vector<Album> albums;
    std::vector<Track> appearsOn;
};

struct Genre {
    std::int64_t id = 0;
    std::string name;
    std::int64_t trackCount = 0;
    std::int64_t albumCount = 0;
};

}  // namespace quillet::model
