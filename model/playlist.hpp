#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/track.hpp"

// Playlists, the request bodies that change them, and the built-in smart lists.
namespace quillet::model {

enum class PlaylistKind { manual, favorites };

struct Playlist {
    std::int64_t id = 0;
    std::string name;
    PlaylistKind kind = PlaylistKind::manual;
    std::int64_t trackCount = 0;
    std::int64_t durationMs = 0;
    std::int64_t updatedAt = 0;
};

struct PlaylistDetail {
    Playlist playlist;
    std::vector<Track> tracks;
};

struct NewPlaylist {
    std::string name;
    std::vector<std::int64_t> trackIds;
};

// A key left out leaves its part of the playlist unchanged.
struct PlaylistUpdate {
    std::optional<std::string> name;
    std::optional<std::vector<std::int64_t>> trackIds;
};

struct AddTracks {
    std::vector<std::int64_t> trackIds;
    std::optional<std::int64_t> position;  // none appends
};

enum class SmartPlaylist { mostPlayed, recentlyPlayed, recentlyAdded };

}  // namespace quillet::model
