#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/PlaybackKit/engine/control_queue.hpp"
#include "app/PlaybackKit/engine/playback_types.hpp"
#include "app/PlaybackKit/engine/signal_path.hpp"
#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/clock.hpp"
#include "app/PlaybackKit/output/output_engine.hpp"

namespace quillet::playback {

class AudioSystem;
class Clock;
class NetworkThread;
class StreamDecoding;
struct PcmChunk;

// Plays one track at a time from a URL on an output device, follows it without a gap with a
// preloaded one, and reports what it does through one event handler.
//
// Threads: every command returns at once and runs later on the engine's control queue, in call
// order, interleaved with the 50 ms tick. Each load starts one feeder thread ("quillet.feeder")
// for one feeding run; a run has a number, and ending it (load, stop, settings change, device
// loss) makes its feeder stop within one block or 10 ms. Every call into the output carries the
// run it acts for, and the output refuses the calls of runs older than the newest it has seen,
// so a feeder of an ended run never drives the output behind a newer one. Events are sent on the
// control queue, except a feed failure's `Error`, which is sent on the feeder thread; the handler
// must hand them over to its own thread.
class PlaybackEngine {
  public:
    // An output that asks for no frame (audio or silence) for this long while a track plays has
    // stopped taking audio: the engine reports it as the output's failure and stops on the track,
    // at the position it reached, letting the device go without waiting for it.
    static constexpr std::chrono::milliseconds kStallTimeout = std::chrono::seconds(5);
    // A started output waits until this much audio is queued (or all of the track, or until it
    // has waited `kPrefillLimit` with some queued), so that a stream whose first bytes come
    // slowly does not run dry right after its first block and put silence into the music.
    static constexpr std::chrono::milliseconds kPrefill = std::chrono::seconds(1);
    static constexpr std::chrono::milliseconds kPrefillLimit = std::chrono::seconds(2);

    struct Options {
        AudioSystem& audio;
        NetworkThread& network;
        // Time of the state reports and device checks; the audio system's clock by default.
        Clock* clock = nullptr;
        // The tick's period; none: no timer, the owner calls tick() (tests).
        std::optional<std::chrono::milliseconds> tickInterval = std::chrono::milliseconds(50);
        std::chrono::milliseconds stallTimeout = kStallTimeout;
    };
    using EventHandler = std::function<void(const PlayerEvent&)>;

    PlaybackEngine(Options options, OutputSettings settings);
    // Ends the run, waits for every feeder thread and releases the device.
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Any thread; events without a handler are dropped.
    void setEventHandler(EventHandler handler);

    void load(PlayableTrack track, std::int64_t startMs, bool play);
    void preload(PlayableTrack track);
    void cancelPreload();
    void play();
    void pause();
    void stop();
    void seek(std::int64_t positionMs);
    void update(OutputSettings settings);
    // Queues one tick (for an engine made without a tick interval).
    void tick();

    // Returns once every command queued before the call has run.
    void waitIdle();

    // The output's underrun frame count; 0 without output.
    std::int64_t underrunFrames() const;
    // The current output, when one exists (for its counters).
    std::shared_ptr<OutputEngine> output() const;
    // The feeder waits on the output (its successor, a drain, or it has nothing more to write);
    // a driver of a manual clock may then let the output run dry.
    bool feederWaiting() const { return feederWaiting_.load(); }

  private:
    struct Item;
    struct Done;
    using ItemPtr = std::shared_ptr<Item>;
    using FeedError = std::string;
    struct Format {
        double rate = 0;
        int channels = 0;
        bool integer = false;
    };

    // Control queue.
    void doLoad(const PlayableTrack& track, std::int64_t startMs, bool play);
    void doPlay();
    void doPause();
    void doStop();
    void doSeek(std::int64_t positionMs);
    void doUpdate(const OutputSettings& settings);
    void doTick();
    bool reportFailedOutput(std::optional<std::int64_t> trackId);
    void logUnderruns(const std::shared_ptr<OutputEngine>& out,
                      std::optional<std::int64_t> trackId);
    bool outputStalled(const std::shared_ptr<OutputEngine>& out);
    void failOutput(std::optional<std::int64_t> trackId, std::string message);
    std::shared_ptr<Done> endGeneration();
    std::int64_t positionLocked() const;
    void setState(PlayerState state, bool force);
    void emitState(std::optional<std::int64_t> trackId, std::int64_t positionMs);
    void emitSignalPath(bool force);
    void sendEvent(const PlayerEvent& event);
    ItemPtr makeItem(const PlayableTrack& track, std::int64_t startSample);
    void joinFinishedFeeders();

    // Feeder thread.
    void feedLoop(ItemPtr first, std::uint64_t run);
    std::expected<void, FeedError> feed(const ItemPtr& item, std::uint64_t run);
    bool current(std::uint64_t run) const;

    // Output preparation (feeder thread) and output policy.
    std::expected<double, FeedError> prepareOutput(double rate, int channels, bool integer,
                                                   std::uint64_t run);
    void resumeIfWanted(std::uint64_t run);
    void applyEQ();
    std::optional<AudioDevice> chooseDevice() const;
    std::optional<OutputRoute> currentRoute() const;
    SignalPath buildPath(const PlayableTrack& track, float gain) const;

    AudioSystem& audio_;
    NetworkThread& network_;
    Clock& clock_;

    mutable std::mutex handlerMutex_;
    EventHandler onEvent_;

    // Guarded by `lock_`: the run, the items, the counters below and the output's companions.
    mutable std::mutex lock_;
    OutputSettings settings_;  // written on the control queue under the lock; read by the feeder
    std::optional<AudioDevice> device_;
    std::shared_ptr<OutputEngine> output_;
    bool exclusiveActive_ = false;
    bool hogRefused_ = false;
    std::uint64_t generation_ = 1;
    ItemPtr playing_;
    ItemPtr decoding_;
    ItemPtr upcoming_;
    std::int64_t framesWritten_ = 0;
    bool wantPaused_ = false;
    bool ended_ = false;
    bool outputFailed_ = false;               // the playing track's output could not be prepared
    std::optional<std::string> outputError_;  // and why
    bool resampling_ = false;                 // the feeder resamples to the output's rate
    bool needNextSent_ = false;
    std::shared_ptr<Done> feederDone_;
    std::vector<std::pair<std::shared_ptr<Done>, std::thread>> feeders_;

    // Control queue only.
    PlayerState state_ = PlayerState::stopped;
    std::optional<Clock::TimePoint> lastStateEmit_;
    std::optional<SignalPath> lastSignalPath_;
    Clock::TimePoint lastDeviceCheck_;
    // The output's frame count as last seen moving while a track plays, and since when.
    struct StallWatch {
        std::weak_ptr<OutputEngine> output;
        std::int64_t rendered = 0;
        Clock::TimePoint since;
    };
    std::optional<StallWatch> stallWatch_;
    std::chrono::milliseconds stallTimeout_;

    std::atomic<bool> feederWaiting_{false};

    // Last member: its thread runs the commands and the tick on the members above.
    std::unique_ptr<ControlQueue> control_;
};

}  // namespace quillet::playback
