#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/eq_renderer.hpp"
#include "app/PlaybackKit/output/output_engine_error.hpp"
#include "app/PlaybackKit/output/sample_ring_buffer.hpp"

namespace quillet::playback {

// The number of a feeding run of the playback engine; it only grows.
using OutputRun = std::uint64_t;

// Drives one output device: owns the ring the feeder fills and the render callback that plays it
// through the equaliser with the software gain, counting what it played.
//
// Threads: the lifecycle calls (start, stop, pause, resume, releaseDevice, abandonDevice,
// discardBuffered) are serialised by one mutex, held across their calls into the device (each
// bounded by the audio system: a device that does not answer fails the stream instead); the
// feeder's `write` and the queries take only the lock of the state, which no call into a device
// ever holds. Every call carries the run it acts for. The output remembers the newest run it has
// seen and refuses the calls of older runs, so a feeder whose run was ended can neither restart
// the output nor write into it behind a newer feeder. The render callback runs on the backend's
// real-time thread and shares only the ring's indices and the atomics below with the others: it
// never locks and never allocates.
class OutputEngine {
  public:
    // The ring holds trunc(ringSeconds × maxRate) × 2 samples.
    OutputEngine(AudioDevice device, double ringSeconds, double maxRate);
    // Stops and disposes of the stream first, so the callback never runs on a destroyed engine.
    ~OutputEngine();

    OutputEngine(const OutputEngine&) = delete;
    OutputEngine& operator=(const OutputEngine&) = delete;

    // Tears down the current stream, empties the ring and starts a stream for the format:
    // exclusive access, nominal rate and deepest integer physical format when `exclusive`, only
    // the nominal rate otherwise. On failure nothing plays, and exclusive access taken for this
    // start is given back before the error returns. With a prefill set, the started stream waits
    // for it (see `setPrefill`).
    std::expected<void, OutputEngineError> start(OutputRun run, double sampleRate, int channels,
                                                 bool exclusive, bool integer32);
    // Each returns false, doing nothing, when a newer run has taken the output over.
    bool stop(OutputRun run);           // exclusive access stays with the process
    bool releaseDevice(OutputRun run);  // stop, then give exclusive access back
    // Like `releaseDevice`, but waits for nothing of the device: for an output that stopped taking
    // audio, whose device may not answer a stop.
    bool abandonDevice(OutputRun run);
    bool pause(OutputRun run);   // when running and not paused
    bool resume(OutputRun run);  // when paused
    // Empties the ring and what a paused device holds; call while paused or stopped. With a
    // prefill set, the stream then waits for it again once it runs.
    bool discardBuffered(OutputRun run);

    // From the next start or discard on, the render holds the output back (silence, nothing taken
    // from the ring, and a device that has not started is given nothing) until the ring holds
    // `seconds` of audio, or all that is coming (audio is no longer expected), or it has waited
    // `limitSeconds` with some audio in the ring: a stream whose first bytes come slowly then
    // starts with enough queued to ride that out, instead of running dry right after its first
    // block. 0 (the default) starts at once.
    void setPrefill(double seconds, double limitSeconds);

    // Underruns that ended since the last call: how many times the ring ran dry while audio was
    // expected, and the frames of silence played in their place.
    struct Underruns {
        std::int64_t count = 0;
        std::int64_t frames = 0;
    };
    Underruns takeUnderruns();

    // Feeder side: offers samples to the ring and returns how many it took (0 when full or when
    // a newer run owns the output).
    std::size_t write(OutputRun run, const float* samples, std::size_t count);
    std::size_t write(OutputRun run, const std::int32_t* samples, std::size_t count);

    // Waits for the ring to empty (polling every 5 ms, then 0.1 s for the device's own buffer);
    // false when the ring stops draining for longer than `timeoutSeconds`.
    bool drain(double timeoutSeconds);

    const AudioDevice& device() const { return device_; }
    // For its counts (and for tests); feeders write through `write`, never into the ring
    // directly, so that an ended run cannot slip samples in.
    SampleRingBuffer& ring() { return ring_; }
    EQRenderer& eq() { return eq_; }
    // The rate the stream really runs at (a shared path may run its own), and the rate the last
    // start asked for.
    double sampleRate() const;
    double requestedRate() const;
    int channels() const;
    bool integerMode() const;
    // A stream is started (paused or not) and has not failed.
    bool isRunning() const;
    bool isPaused() const;
    // Why the started stream plays no more: it stopped taking audio (the device went away, its
    // sound server restarted) or did not start again on `resume`. None while it plays, and after
    // the next start or stop.
    std::optional<OutputEngineError> failure() const;

    // Frames taken from the ring by the render callback.
    std::int64_t framesPlayed() const { return playedFrames_.load(); }
    // Of those, the frames heard: without those still waiting in the device's buffer.
    std::int64_t framesHeard() const;
    std::int64_t framesRendered() const { return renderedFrames_.load(); }
    std::int64_t underruns() const { return underrunFrames_.load(); }

    float gain() const;
    void setGain(float gain);  // clamped to 0 ... 1
    bool expectsAudio() const { return countingUnderruns_.load(); }
    void setExpectsAudio(bool value) { countingUnderruns_.store(value); }
    bool processing() const { return processingFlag_.load(); }
    void setProcessing(bool value) { processingFlag_.store(value); }

    // The render callback's body: fills `frames` frames of the current client format; false
    // while it holds the output back for the prefill.
    bool render(void* samples, std::size_t frames);

  private:
    static bool renderCallback(void* context, void* samples, std::size_t frames);
    void holdForPrefill(double sampleRate, int channels);  // with `state_` held, no render running
    bool stillHeld();                                      // render thread
    void countShortfall(std::size_t frames, bool audioCame);  // render thread
    bool admit(OutputRun run);                                // with `state_` held
    // Runs `action` under `calls_` unless a newer run owns the output.
    template <typename Action>
    bool actFor(OutputRun run, Action action);
    // With `calls_` held: the stream, when one runs, and whether it is paused.
    OutputStream* currentStream(bool* paused = nullptr) const;
    void disposeStream(bool wait);                           // with `calls_` held
    std::optional<OutputEngineError> failureLocked() const;  // with `state_` held
    std::expected<void, OutputEngineError> configureDevice(double sampleRate, bool exclusive);
    std::expected<void, OutputEngineError> openAndStart(OutputRun run, double sampleRate,
                                                        int channels, bool integer32);

    AudioDevice device_;
    SampleRingBuffer ring_;
    EQRenderer eq_;

    // Serialises the lifecycle calls; held across calls into the device.
    std::mutex calls_;
    // Guards the state below (the stream pointer included); never held across a device call.
    mutable std::mutex state_;
    OutputRun newestRun_ = 0;
    std::unique_ptr<OutputStream> stream_;
    double sampleRate_ = 0.0;
    double requestedRate_ = 0.0;
    bool isRunning_ = false;
    bool isPaused_ = false;
    std::optional<OutputEngineError> resumeFailure_;
    bool integerMode_ = false;
    // Read by the render thread; written only while no stream exists.
    int channels_ = 2;
    bool integerRender_ = false;

    std::atomic<std::int64_t> underrunFrames_{0};
    std::atomic<std::int64_t> renderedFrames_{0};
    std::atomic<std::int64_t> playedFrames_{0};
    // `renderedFrames_` right after the last frame that came from the ring.
    std::atomic<std::int64_t> lastAudioEnd_{0};
    std::atomic<bool> countingUnderruns_{false};
    // The prefill: written while no render runs (`holding_` last), read by the render, which
    // alone clears `holding_`.
    double prefillSeconds_ = 0;  // guarded by `state_`
    double prefillLimit_ = 0;    // guarded by `state_`
    std::atomic<bool> holding_{false};
    std::atomic<std::size_t> prefillSamples_{0};
    std::atomic<std::int64_t> holdUntil_{0};  // `renderedFrames_` at which the wait ends
    // The current run of silence while audio is expected (render thread only), and the runs that
    // ended, for the control side to take.
    std::atomic<std::int64_t> dryFrames_{0};
    std::atomic<std::int64_t> endedDryRuns_{0};
    std::atomic<std::int64_t> endedDryFrames_{0};
    std::atomic<std::uint32_t> gainBits_;
    std::atomic<bool> processingFlag_{false};
};

}  // namespace quillet::playback
