#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/PlaybackKit/engine/signal_path.hpp"
#include "app/PlaybackKit/output/eq_settings.hpp"
#include "app/PlaybackKit/output/output_route.hpp"

namespace quillet::playback {

// One track as the engine plays it.
struct PlayableTrack {
    std::int64_t id = 0;
    std::string url;  // http(s) address of the stream endpoint, or a local file path or file URL
    std::int64_t durationMs = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    std::optional<double> replayGainDB;
    std::optional<double> replayGainPeak;  // linear amplitude
    std::string location;                  // shown in the source stage of the signal path
    std::string codec;                     // "flac", "alac", "wav" or "aiff"

    bool operator==(const PlayableTrack&) const = default;
};

enum class PlayerState { stopped, playing, paused, buffering };

std::string_view toString(PlayerState state);  // "stopped", "playing", "paused", "buffering"
std::optional<PlayerState> playerStateFromString(std::string_view text);

// What the engine reports, through its one event handler.
namespace player_events {
struct State {
    PlayerState state = PlayerState::stopped;
    std::optional<std::int64_t> trackId;
    std::int64_t positionMs = 0;
    bool operator==(const State&) const = default;
};
struct NeedNext {  // the playing track is within 10 s of its end and nothing is preloaded
    std::int64_t trackId = 0;
    bool operator==(const NeedNext&) const = default;
};
struct TrackStarted {  // a track that followed another one gaplessly is being heard
    std::int64_t trackId = 0;
    bool operator==(const TrackStarted&) const = default;
};
struct TrackEnded {  // the last frame of a track was played and nothing follows
    std::int64_t trackId = 0;
    bool operator==(const TrackEnded&) const = default;
};
struct Error {  // a device was lost or a feed failed
    std::optional<std::int64_t> trackId;
    std::string message;
    bool operator==(const Error&) const = default;
};
struct SignalPathChanged {
    SignalPath path;
    bool operator==(const SignalPathChanged&) const = default;
};
}  // namespace player_events

using PlayerEvent =
    std::variant<player_events::State, player_events::NeedNext, player_events::TrackStarted,
                 player_events::TrackEnded, player_events::Error, player_events::SignalPathChanged>;

// How the engine plays: on which device, in exclusive mode or not, with ReplayGain and the
// equaliser.
struct OutputSettings {
    std::optional<std::string> deviceUID;  // none, or naming no present device: the default output
    bool exclusive = true;
    VolumeControl volumeControl = VolumeControl::fixed;  // carried; the engine keeps unity level
    bool replayGain = false;
    EQSettings eq;

    bool operator==(const OutputSettings&) const = default;
};

// The linear ReplayGain factor of a track: 1 when off or absent; never above 1 and never so high
// that the stated peak would clip.
float replayGainFactor(const PlayableTrack& track, bool replayGainOn);

// 0 at volume 0 and below, 1 at 100 and above, otherwise 0.6 dB per step below full level.
float gainForVolume(double volume);

}  // namespace quillet::playback
