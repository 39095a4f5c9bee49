/*
 * Converts player states to and from their names and turns decibel figures into linear factors for
 * scaling samples, with no state kept between calls.
 */
#include "app/PlaybackKit/engine/playback_types.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::playback {

std::string_view toString(PlayerState state) {
    switch (state) {
        case PlayerState::stopped:
            return "stopped";
        case PlayerState::playing:
            return "playing";
        case PlayerState::paused:
            return "paused";
        case PlayerState::buffering:
            return "buffering";
    }
    return "stopped";
}

std::optional<PlayerState> playerStateFromString(std::string_view text) {
    // Matching goes through toString, so the names live in one place; a new state must also join
    // this list or its name won't parse.
    for (PlayerState state : {PlayerState::stopped, PlayerState::playing, PlayerState::paused,
                              PlayerState::buffering}) {
        if (toString(state) == text) return state;
    }
    return std::nullopt;
}

float replayGainFactor(const PlayableTrack& track, bool replayGainOn) {
    if (!replayGainOn || !track.replayGainDB) return 1.0f;
    double gain = std::pow(10.0, *track.replayGainDB / 20.0);
    // A peak of 1.25 caps the factor at 0.8; a missing or zero peak sets no cap.
    if (track.replayGainPeak && *track.replayGainPeak > 0 && 1.0 / *track.replayGainPeak < gain)
        gain = 1.0 / *track.replayGainPeak;
    return static_cast<float>(std::min(1.0, gain));
}

float gainForVolume(double volume) {
    if (volume <= 0) return 0.0f;
    if (volume >= 100) return 1.0f;
    // Volume 50 gives -30 dB, a factor of about 0.032.
    return static_cast<float>(std::pow(10.0, (volume - 100.0) * 0.6 / 20.0));
}

}  // namespace quillet::playback
