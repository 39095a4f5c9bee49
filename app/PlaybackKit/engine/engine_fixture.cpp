/*
 * Drives a playback engine by hand against a fake audio system and compares what the device
 * captured with reference samples. A step waits until enough samples lie in the output's ring,
 * advances the manual clock so that the device consumes them, then runs the engine's tick. Events
 * reach a log guarded by a mutex, and runUntil() steps until a condition on that log or on the
 * engine holds. After a run the captured words are read back as floats for compareCapture().
 */
#include "app/PlaybackKit/engine/engine_fixture.hpp"

#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/pcm_chunk.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback::testing {

using namespace std::chrono_literals;

namespace {
constexpr std::size_t kStepFrames = 4 * 512;
}

FakeDevice usbConverter() {
    FakeDevice d;
    d.uid = "usb";
    d.name = "USB DAC";
    d.transportType = transport::kUSB;
    d.rates = {{44100, 44100}, {48000, 48000}, {96000, 96000}};
    d.physicalFormats = integerFormats({16, 24}, {{44100, 96000}});
    d.physicalFormat = integerFormat(24);
    return d;
}

// deviceIds keeps the order of `devices`, and the first one becomes the default, which is also the
// one capturedWords() reads.
EngineHarness::EngineHarness(std::vector<FakeDevice> devices, OutputSettings settings) {
    for (auto& device : devices)
        deviceIds.push_back(audio.add(std::move(device)));
    if (!deviceIds.empty()) audio.setDefault(deviceIds.front());
    // The engine is given the harness's own audio, network and clock, so these must outlive it.
    // With no tick interval set, step() calls tick() itself.
    engine = std::make_unique<PlaybackEngine>(
        PlaybackEngine::Options{
            .audio = audio, .network = network, .clock = &clock, .tickInterval = std::nullopt},
        std::move(settings));
    engine->setEventHandler(recorder());
}

EngineHarness::~EngineHarness() {
    // The engine goes first, while the clock, the devices and the log its handler writes to still
    // exist.
    engine.reset();
}

void EngineHarness::step() {
    engine->waitIdle();
    const auto out = engine->output();
    if (out && out->isRunning() && !out->isPaused()) {
        // The ring counts samples, not frames: a stereo step needs 2048 * 2 = 4096 of them. A
        // waiting feeder also ends the wait, since the ring may then never reach that many.
        const auto wanted = kStepFrames * static_cast<std::size_t>(out->channels());
        waitFor([&] { return out->ring().available() >= wanted || engine->feederWaiting(); });
        const double rate = out->sampleRate() > 0 ? out->sampleRate() : 44100.0;
        // The cast drops the fraction, so 1 ns is added to let the whole step elapse: at 44.1 kHz
        // 46439909.3 ns becomes 46439910.
        clock.advance(std::chrono::nanoseconds(
            static_cast<std::int64_t>(static_cast<double>(kStepFrames) * 1e9 / rate) + 1));
    } else {
        // Nothing plays: let real time pass for the feeder and the network. The clock stays, so
        // that an output started meanwhile does not render before the feeder wrote into it.
        std::this_thread::sleep_for(1ms);
    }
    engine->tick();
    engine->waitIdle();
}

bool EngineHarness::runUntil(const std::function<bool()>& done, int maxSteps) {
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        step();
    }
    // One more check after the last step, so a condition met by that step still counts.
    return done();
}

// Measures real time, not the manual clock. The condition is tested before the deadline, so one
// that already holds returns without sleeping.
bool EngineHarness::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// The handler keeps a pointer to this log, so the log must outlive any engine that holds it.
PlaybackEngine::EventHandler PlayerEventLog::recorder() {
    return [this](const PlayerEvent& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    };
}

// Returns a copy made under the lock, which lets eventsOf() walk it while the engine goes on
// recording.
std::vector<PlayerEvent> PlayerEventLog::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

bool PlayerEventLog::saw(const PlayerEvent& event) {
    std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
}

std::vector<std::uint32_t> EngineHarness::capturedWords() {
    // at() throws when the harness was built without devices.
    return audio.capture(deviceIds.at(0));
}

std::vector<float> EngineHarness::capturedFloats() {
    const auto words = capturedWords();
    std::vector<float> floats(words.size());
    // Copies the bits without converting numbers: the word 0x3F800000 becomes 1.0f. The result
    // means something only if the device was fed float samples.
    std::memcpy(floats.data(), words.data(), words.size() * sizeof(float));
    return floats;
}

PlayableTrack fileTrack(std::int64_t id, const std::string& path, const std::string& codec,
                        int rate, int bits, int channels, std::int64_t durationMs) {
    return PlayableTrack{.id = id,
                         .url = path,
                         .durationMs = durationMs,
                         .sampleRate = rate,
                         .bitsPerSample = bits,
                         .channels = channels,
                         .replayGainDB = std::nullopt,
                         .replayGainPeak = std::nullopt,
                         .location = "This Computer",
                         .codec = codec};
}

std::vector<float> referenceFloats(const std::string& path, int bits) {
    PcmChunk chunk;
    chunk.samples = reference_samples(path, bits);
    // The channel count is fixed, so the file must be stereo.
    chunk.channels = 2;
    return chunk.float_samples(bits);
}

// Samples must match exactly, but the length of the leading silence is not compared. With captured
// {0, 0, .5, .25, 0} and expected {0, .5, .25}, c is 2 and e is 1, two samples are compared, and
// the tail is checked from index 2 + 3 - 1 = 4.
std::string compareCapture(const std::vector<float>& captured, const std::vector<float>& expected) {
    std::size_t c = 0;
    while (c < captured.size() && captured[c] == 0.0f)
        ++c;
    std::size_t e = 0;
    while (e < expected.size() && expected[e] == 0.0f)
        ++e;
    // A short capture is reported here, which also keeps captured[c + i] in range below.
    if (captured.size() - c < expected.size() - e) {
        return fmt::format("captured {} samples after the leading silence, expected {}",
                           captured.size() - c, expected.size() - e);
    }
    for (std::size_t i = 0; e + i < expected.size(); ++i) {
        if (captured[c + i] != expected[e + i]) {
            return fmt::format("sample {} differs: captured {}, expected {}", e + i,
                               captured[c + i], expected[e + i]);
        }
    }
    for (std::size_t i = c + expected.size() - e; i < captured.size(); ++i) {
        if (captured[i] != 0.0f)
            return fmt::format("sound after the expected end at {}: {}", i, captured[i]);
    }
    return {};
}

}  // namespace quillet::playback::testing
