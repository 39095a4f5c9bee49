#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"
#include "app/PlaybackKit/output/alsa_audio_system.hpp"

namespace quillet::playback::testing {

// An engine on the ALSA audio system with its real clock and tick, recording its events. Made
// after the sink whose private ALSA configuration it plays through.
class AlsaEngine : public PlayerEventLog {
  public:
    explicit AlsaEngine(OutputSettings settings = {},
                        std::chrono::milliseconds stallTimeout = PlaybackEngine::kStallTimeout,
                        DeviceCalls::Limits limits = {});
    ~AlsaEngine();
    AlsaEngine(const AlsaEngine&) = delete;
    AlsaEngine& operator=(const AlsaEngine&) = delete;

    // Polls `done` every 5 ms; false once `limit` has passed without it.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60));
    std::optional<PlayerState> lastState();
    // The states and errors reported so far, for a wait on a state that did not come.
    std::string stateTrail();

    AlsaAudioSystem audio;
    NetworkThread network;
    std::unique_ptr<PlaybackEngine> engine;
    // Runs first when the harness ends: a device that hangs runs again, so that a test that failed
    // is never held by it.
    std::function<void()> beforeEnd;
};

}  // namespace quillet::playback::testing
