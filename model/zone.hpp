#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.hpp"
#include "model/track.hpp"

// Playback zones as clients see them: transport state and play queue.
namespace quillet::model {

enum class PlayState { stopped, playing, paused, buffering };
enum class RepeatMode { off, all, one };
// Where added tracks go: right after the current entry, or after the last one.
enum class QueueMode { next, end };

struct ZoneState {
    std::string id;  // the id of its player
    std::string name;
    std::string playerId;
    bool playerOnline = false;
    PlayState state = PlayState::stopped;  // stopped whenever the player is offline
    std::optional<std::int64_t> currentIndex;
    std::optional<Track> currentTrack;
    std::int64_t positionMs = 0;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::off;
    std::int64_t queueLength = 0;
    std::int64_t queueVersion = 0;
    std::optional<double> volume;           // none without software volume (bit-perfect output)
    std::optional<json::Value> signalPath;  // as the player last reported it
    bool autoplay = false;
};

struct QueueEntry {
    std::int64_t position = 0;
    Track track;
    bool automatic = false;  // "auto": added by autoplay
};

struct Queue {
    std::string zoneId;
    std::int64_t version = 0;
    std::optional<std::int64_t> currentIndex;
    std::vector<QueueEntry> items;
};

}  // namespace quillet::model
