#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"

namespace quillet::playback::testing {

// A USB converter offering 44.1, 48 and 96 kHz with 16- and 24-bit integer formats; uid "usb".
FakeDevice usbConverter();

// The events an engine sent, in order; recorded from any thread.
class PlayerEventLog {
  public:
    // A handler for the engine that records into this log.
    PlaybackEngine::EventHandler recorder();

    std::vector<PlayerEvent> events();
    bool saw(const PlayerEvent& event);
    template <typename E>
    std::vector<E> eventsOf() {
        std::vector<E> found;
        for (const auto& event : events())
            if (const auto* e = std::get_if<E>(&event)) found.push_back(*e);
        return found;
    }

  private:
    std::mutex mutex_;
    std::vector<PlayerEvent> events_;
};

// An engine on a fake audio system whose clock moves only when the harness drives it. The
// harness records every event and plays the output one tick (four periods) at a time, but only
// when the ring holds that much or the feeder waits on the output, so a run on it never runs
// dry behind a feeder that is still working.
class EngineHarness : public PlayerEventLog {
  public:
    explicit EngineHarness(std::vector<FakeDevice> devices = {usbConverter()},
                           OutputSettings settings = {});
    ~EngineHarness();

    // One tick: let the output play, then run the engine's tick.
    void step();
    // Steps until `done` holds (checked after every tick); false after `maxSteps`.
    bool runUntil(const std::function<bool()>& done, int maxSteps = 200000);
    // Waits (real time, bounded) until `done` holds, without moving the clock.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

    // The played words of the first device as floats.
    std::vector<float> capturedFloats();
    std::vector<std::uint32_t> capturedWords();

    ManualClock clock;
    FakeAudioSystem audio{clock, 512};
    std::vector<DeviceId> deviceIds;
    NetworkThread network;
    std::unique_ptr<PlaybackEngine> engine;
};

// A track of a local file for the engine.
PlayableTrack fileTrack(std::int64_t id, const std::string& path, const std::string& codec,
                        int rate, int bits, int channels, std::int64_t durationMs);

// The interleaved reference samples of a file as floats at its bit depth (what the float path
// of the engine writes).
std::vector<float> referenceFloats(const std::string& path, int bits);

// `captured` with its leading zeros removed starts with `expected` (its own leading zeros
// removed too) and is silent after it; a description of the first difference otherwise.
std::string compareCapture(const std::vector<float>& captured, const std::vector<float>& expected);

}  // namespace quillet::playback::testing
