/*
 * Wires a playback engine to the fixture's own audio system and network thread and sends its
 * events to the inherited log, which the state queries read back while `waitFor` polls a test's
 * condition.
 */
#include "app/PlaybackKit/engine/alsa_engine_fixture.hpp"

#include <thread>

namespace quillet::playback::testing {

AlsaEngine::AlsaEngine(OutputSettings settings, std::chrono::milliseconds stallTimeout,
                       DeviceCalls::Limits limits)
    : audio(limits) {
    engine = std::make_unique<PlaybackEngine>(
        PlaybackEngine::Options{.audio = audio, .network = network, .stallTimeout = stallTimeout},
        std::move(settings));
    engine->setEventHandler(recorder());
}

AlsaEngine::~AlsaEngine() {
    if (beforeEnd) beforeEnd();
    // Ends the engine while the network thread, the audio system and the base's event log still
    // exist, and after `beforeEnd` has had its turn.
    engine.reset();
}

bool AlsaEngine::waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tested before the deadline, so a condition that already holds succeeds even with a zero
    // `limit`; a `done` that blocks is not cut short.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::optional<PlayerState> AlsaEngine::lastState() {
    const auto states = eventsOf<player_events::State>();
    if (states.empty()) return std::nullopt;
    return states.back().state;
}

std::string AlsaEngine::stateTrail() {
    std::string trail = "states:";
    for (const auto& state : eventsOf<player_events::State>())
        trail += " " + std::string(toString(state.state)) + "@" + std::to_string(state.positionMs) +
                 "ms";
    // Errors follow all the states whatever their real order, as in "states: A@0ms B@120ms; error:
    // text", so the trail doesn't show which state an error came after.
    for (const auto& error : eventsOf<player_events::Error>())
        trail += "; error: " + error.message;
    return trail;
}

}  // namespace quillet::playback::testing
