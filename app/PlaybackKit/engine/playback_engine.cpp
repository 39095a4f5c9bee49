/*
 * Runs the player's commands one after another on a control queue and, on each tick, works out
 * from the output's frame counters which track is heard, how far it is and whether it has ended. A
 * load, stop or failure first raises the run number and cancels the items, then waits for the old
 * feeder, and only then touches the output under the new number. The feeder decodes ahead, so
 * decoding_ may already be the next track while playing_ is the one still heard; the tick moves
 * playing_ on. State shared with the feeder is read and written under lock_, while waiting,
 * joining and sending events happen outside it.
 */
#include "app/PlaybackKit/engine/playback_engine.hpp"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "app/PlaybackKit/engine/engine_item.hpp"
#include "app/PlaybackKit/output/audio_system.hpp"
#include "core/log/log.hpp"

namespace quillet::playback {
namespace {

using namespace std::chrono_literals;

// The longest the control queue waits for an ended feeder. One that needs more time stays in
// feeders_ and is joined by a later joinFinishedFeeders() or by the destructor.
constexpr auto kFeederWait = 3000ms;
// Compared with the time left in the track: one of 180000 ms asks for its successor from position
// 170000 on, one of 10 s or less at once.
constexpr std::int64_t kNeedNextMs = 10000;
constexpr std::size_t kPrefetchLimit = 0x30000000;

// In integers: 0.7 s at 44100 Hz is frame 30870, where the product of doubles falls short.
std::int64_t startSampleAt(const PlayableTrack& track, std::int64_t positionMs) {
    if (positionMs <= 0 || track.sampleRate <= 0) return 0;
    // Multiplied before dividing, so the part below a second is kept: 700 * 44100 / 1000 = 30870.
    // A fraction of a frame is cut off: 1 ms at 44100 Hz gives frame 44.
    return positionMs * track.sampleRate / 1000;
}

std::string disconnected(const AudioDevice& device) {
    return "Output device " + device.name() + " was disconnected";
}

// With the reason in words when the device gave one; a device that hangs gives none.
std::string stoppedTakingAudio(const AudioDevice& device, std::string_view reason = {}) {
    std::string message = "Output device " + device.name() + " stopped taking audio";
    if (!reason.empty()) message += " (" + std::string(reason) + ")";
    return message;
}

}  // namespace

// The last device check counts from construction, so doTick() first asks whether the device is
// alive a second later.
PlaybackEngine::PlaybackEngine(Options options, OutputSettings settings)
    : audio_(options.audio),
      network_(options.network),
      clock_(options.clock ? *options.clock : options.audio.clock()),
      settings_(std::move(settings)),
      lastDeviceCheck_(clock_.now()),
      stallTimeout_(options.stallTimeout),
      control_(std::make_unique<ControlQueue>(options.tickInterval, [this] { doTick(); })) {}

PlaybackEngine::~PlaybackEngine() {
    // The queue goes first, so that no command or tick can start another feeder or touch the
    // members while they are taken apart.
    control_.reset();
    std::shared_ptr<OutputEngine> output;
    std::uint64_t run = 0;
    std::vector<std::pair<std::shared_ptr<Done>, std::thread>> feeders;
    {
        std::lock_guard lock(lock_);
        // Makes current() false for the feeder's run and gives the release below a number newer
        // than any feeder holds.
        ++generation_;
        run = generation_;
        for (const auto& item : {playing_, decoding_, upcoming_})
            if (item) item->cancel();
        // Moved out under the lock but joined after it: a feeder takes lock_ in current(), so
        // joining with the lock held could wait forever.
        feeders = std::move(feeders_);
        output = std::move(output_);
    }
    // Joined without a time limit, as the threads use this object and must not outlive it.
    for (auto& feeder : feeders)
        feeder.second.join();
    if (output) output->releaseDevice(run);
}

void PlaybackEngine::setEventHandler(EventHandler handler) {
    std::lock_guard lock(handlerMutex_);
    onEvent_ = std::move(handler);
}

// Calls a copy of the handler with the mutex released, so a handler may itself call
// setEventHandler(). One that was just replaced can therefore still receive an event already on
// its way.
void PlaybackEngine::sendEvent(const PlayerEvent& event) {
    EventHandler handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onEvent_;
    }
    if (handler) handler(event);
}

void PlaybackEngine::load(PlayableTrack track, std::int64_t startMs, bool play) {
    control_->post(
        [this, track = std::move(track), startMs, play] { doLoad(track, startMs, play); });
}

void PlaybackEngine::preload(PlayableTrack track) {
    control_->post([this, track = std::move(track)] {
        bool replayGain = false;
        {
            std::lock_guard lock(lock_);
            replayGain = settings_.replayGain;
        }
        auto item = makeItem(track, 0);
        item->prefetch =
            std::make_shared<ByteStream>(network_, track.url, 0, std::nullopt, kPrefetchLimit);
        item->gain = replayGainFactor(track, replayGain);
        std::lock_guard lock(lock_);
        // A second preload replaces the first, whose item is cancelled so that its work does not
        // go on unused.
        if (upcoming_) upcoming_->cancel();
        upcoming_ = std::move(item);
    });
}

void PlaybackEngine::cancelPreload() {
    control_->post([this] {
        std::lock_guard lock(lock_);
        if (upcoming_) upcoming_->cancel();
        upcoming_.reset();
        // Lets the next tick ask for a successor again, since the one that answered the last
        // request is gone.
        needNextSent_ = false;
    });
}

void PlaybackEngine::play() {
    control_->post([this] { doPlay(); });
}
void PlaybackEngine::pause() {
    control_->post([this] { doPause(); });
}
void PlaybackEngine::stop() {
    control_->post([this] { doStop(); });
}
void PlaybackEngine::seek(std::int64_t positionMs) {
    control_->post([this, positionMs] { doSeek(positionMs); });
}
void PlaybackEngine::update(OutputSettings settings) {
    control_->post([this, settings = std::move(settings)] { doUpdate(settings); });
}
void PlaybackEngine::tick() {
    control_->post([this] { doTick(); });
}
void PlaybackEngine::waitIdle() {
    control_->waitIdle();
}

std::int64_t PlaybackEngine::underrunFrames() const {
    const auto out = output();
    return out ? out->underruns() : 0;
}

// Hands out shared ownership, so a caller can go on using the output after the lock is released,
// even if a stop takes it out of the engine meanwhile.
std::shared_ptr<OutputEngine> PlaybackEngine::output() const {
    std::lock_guard lock(lock_);
    return output_;
}

// The answer can be out of date as soon as the lock is released, which is why calls into the
// output carry the run number as well.
bool PlaybackEngine::current(std::uint64_t run) const {
    std::lock_guard lock(lock_);
    return generation_ == run;
}

// Both sample fields begin at the requested start: positionLocked() reads startSample until the
// item has a place in the output, and firstSample from then on.
PlaybackEngine::ItemPtr PlaybackEngine::makeItem(const PlayableTrack& track,
                                                 std::int64_t startSample) {
    auto item = std::make_shared<Item>();
    item->track = track;
    item->startSample = startSample;
    item->firstSample = startSample;
    return item;
}

// Ends the current run and returns its feeder's Done, or null when there is none or it was already
// handed out. Callers wait on it after this returns, with lock_ free, because the feeder needs the
// lock to notice its end. upcoming_ is left alone; the callers cancel it themselves.
std::shared_ptr<PlaybackEngine::Done> PlaybackEngine::endGeneration() {
    std::lock_guard lock(lock_);
    ++generation_;
    if (playing_) playing_->cancel();
    if (decoding_) decoding_->cancel();
    return std::exchange(feederDone_, nullptr);
}

void PlaybackEngine::joinFinishedFeeders() {
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(lock_);
        for (auto it = feeders_.begin(); it != feeders_.end();) {
            // Threads that have not signalled are left for a later call, so the control queue is
            // not held up by a slow feeder here.
            if (it->first->isDone()) {
                finished.push_back(std::move(it->second));
                it = feeders_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& thread : finished)
        thread.join();
}

// Starts a new run for the track. The order matters: the old feeder is ended and waited for, the
// output is emptied, the shared state is reset, the state is reported, and then the new feeder
// starts. Seeks, restarts and settings changes that need another output come through here too.
void PlaybackEngine::doLoad(const PlayableTrack& track, std::int64_t startMs, bool play) {
    if (auto done = endGeneration()) done->waitFor(kFeederWait);
    joinFinishedFeeders();

    std::shared_ptr<OutputEngine> out;
    std::uint64_t run = 0;
    bool replayGain = false;
    {
        std::lock_guard lock(lock_);
        out = output_;
        // Read after endGeneration(), so the calls below carry the new number and outrank those of
        // the old feeder.
        run = generation_;
        replayGain = settings_.replayGain;
    }
    // Nothing of the previous track is heard after this point.
    if (out) {
        out->pause(run);
        out->discardBuffered(run);
    }

    // A start past the end is the end: the track plays nothing more and ends.
    const std::int64_t start = track.durationMs > 0 ? std::min(startMs, track.durationMs) : startMs;
    auto item = makeItem(track, startSampleAt(track, start));
    item->gain = replayGainFactor(track, replayGain);

    auto done = std::make_shared<Done>();
    {
        std::lock_guard lock(lock_);
        // Both point to the same item until the feeder moves on; doTick() takes a difference
        // between them as a successor waiting to be heard.
        playing_ = decoding_ = item;
        if (upcoming_) upcoming_->cancel();
        upcoming_.reset();
        // The output outlives a load, so the written count starts from what it has already played,
        // not from 0. doTick() compares it with the frames heard to tell when the track has been
        // heard out.
        framesWritten_ = out ? out->framesPlayed() : 0;
        wantPaused_ = !play;
        ended_ = false;
        outputFailed_ = false;
        outputError_.reset();
        needNextSent_ = false;
        feederDone_ = done;
        feederWaiting_ = false;
    }
    // Sent before the feeder exists, so an error from the feeder cannot reach the handler ahead of
    // this report.
    setState(play ? PlayerState::buffering : PlayerState::paused, true);

    std::thread feeder([this, item, run, done] {
        // Linux allows 15 characters for a thread name; this one has 14.
        pthread_setname_np(pthread_self(), "quillet.feeder");
        feedLoop(item, run);
        // Must come last: once it is signalled, the control queue goes ahead with the next run and
        // may join this thread.
        done->signal();
    });
    std::lock_guard lock(lock_);
    feeders_.emplace_back(done, std::move(feeder));
}

// Resumes a running output, reports playing when nothing is loaded, and otherwise loads the track
// again at its position, which covers a play after the end, after a failure or before an output
// exists.
void PlaybackEngine::doPlay() {
    ItemPtr item;
    std::shared_ptr<OutputEngine> out;
    bool ended = false;
    std::uint64_t run = 0;
    {
        std::lock_guard lock(lock_);
        wantPaused_ = false;
        item = playing_;
        out = output_;
        ended = ended_;
        run = generation_;
    }
    // An output can keep running on silence after the end of the track, so an ended track counts
    // as not running and is loaded again.
    const bool running = out && out->isRunning() && !ended;
    if (!item || running) {
        if (out) out->resume(run);
        // A resume can fail at once; looking here keeps a "playing" report from being sent for an
        // output that did not start.
        if (reportFailedOutput(item ? std::optional(item->track.id) : std::nullopt)) return;
        setState(PlayerState::playing, false);
        return;
    }
    std::int64_t position = 0;
    {
        std::lock_guard lock(lock_);
        position = positionLocked();
    }
    doLoad(item->track, position, true);
}

// The run keeps its number and its feeder, so a later play can resume the same output without
// loading again.
void PlaybackEngine::doPause() {
    std::shared_ptr<OutputEngine> out;
    std::uint64_t run = 0;
    {
        std::lock_guard lock(lock_);
        wantPaused_ = true;
        out = output_;
        run = generation_;
    }
    if (out) out->pause(run);
    setState(PlayerState::paused, true);
}

void PlaybackEngine::doStop() {
    if (auto done = endGeneration()) done->waitFor(kFeederWait);
    joinFinishedFeeders();
    std::shared_ptr<OutputEngine> out;
    std::uint64_t run = 0;
    {
        std::lock_guard lock(lock_);
        playing_.reset();
        decoding_.reset();
        if (upcoming_) upcoming_->cancel();
        upcoming_.reset();
        ended_ = false;
        outputFailed_ = false;
        outputError_.reset();
        // Taken out under the lock and released after it. With playing_ cleared as well, the
        // report below has no track and position 0.
        out = std::exchange(output_, nullptr);
        exclusiveActive_ = false;
        run = generation_;
    }
    if (out) out->releaseDevice(run);
    setState(PlayerState::stopped, true);
}

// A seek is a new load of the same track, so a preloaded successor is dropped and asked for again
// when due. The track heard is preferred to the one being decoded, and without either the seek
// does nothing.
void PlaybackEngine::doSeek(std::int64_t positionMs) {
    ItemPtr item;
    bool paused = false;
    {
        std::lock_guard lock(lock_);
        item = playing_ ? playing_ : decoding_;
        paused = wantPaused_;
    }
    if (item) doLoad(item->track, positionMs, !paused);
}

void PlaybackEngine::doUpdate(const OutputSettings& settings) {
    ItemPtr item;
    bool paused = false;
    std::int64_t position = 0;
    std::shared_ptr<OutputEngine> out;
    bool sameOutput = false;
    {
        std::lock_guard lock(lock_);
        // Compared before settings_ is overwritten. Only another device or a change of exclusive
        // mode needs a new output; other settings are applied while the track plays on.
        sameOutput =
            settings.deviceUID == settings_.deviceUID && settings.exclusive == settings_.exclusive;
        settings_ = settings;
        out = output_;
        item = playing_;
        paused = wantPaused_;
        position = positionLocked();
    }
    if (sameOutput) {
        if (out) out->setGain(1.0f);
        applyEQ();
        emitSignalPath(false);
        return;
    }
    // Clears playing_ and output_, which is why the item, position and pause state were copied
    // above.
    doStop();
    if (item) doLoad(item->track, position, !paused);
}

// The caller must hold lock_. Until the item has a place in the output, the position is its start.
// After that, the start is counted at the track's rate and the frames heard at the output's, as
// the two differ when resampling: start frame 44100 at 44100 Hz plus 24000 frames heard at 48000
// Hz is 1000 + 500 = 1500 ms.
std::int64_t PlaybackEngine::positionLocked() const {
    if (!playing_) return 0;
    const PlayableTrack& track = playing_->track;
    if (track.sampleRate <= 0) return 0;
    if (playing_->outputStart >= 0 && output_) {
        const double outputRate = output_->sampleRate();
        const auto played =
            std::max<std::int64_t>(0, output_->framesHeard() - playing_->outputStart);
        const double ms = static_cast<double>(playing_->firstSample) * 1000.0 / track.sampleRate +
                          (outputRate > 0 ? static_cast<double>(played) * 1000.0 / outputRate : 0);
        return static_cast<std::int64_t>(ms);
    }
    return static_cast<std::int64_t>(static_cast<double>(playing_->startSample) * 1000.0 /
                                     track.sampleRate);
}

// Without force, a repeated state sends nothing, so the tick can pass its result each time. Force
// is for commands that must be answered with a report even when the state is the same.
void PlaybackEngine::setState(PlayerState state, bool force) {
    if (state == state_ && !force) return;
    state_ = state;
    std::optional<std::int64_t> trackId;
    std::int64_t position = 0;
    {
        std::lock_guard lock(lock_);
        if (playing_) trackId = playing_->track.id;
        position = positionLocked();
    }
    // The path first, so that the state report carries the path of this moment.
    emitSignalPath(false);
    emitState(trackId, position);
}

void PlaybackEngine::emitState(std::optional<std::int64_t> trackId, std::int64_t positionMs) {
    // Each report restarts the one-second count in doTick(), so a periodic report does not follow
    // right behind a change of state.
    lastStateEmit_ = clock_.now();
    sendEvent(player_events::State{state_, trackId, positionMs});
}

// Without a track nothing is sent. A path equal to the last one sent is held back unless forced,
// so this can be called freely after any change.
void PlaybackEngine::emitSignalPath(bool force) {
    std::optional<PlayableTrack> track;
    float gain = 1.0f;
    {
        std::lock_guard lock(lock_);
        if (!playing_) return;
        track = playing_->track;
        gain = playing_->gain;
    }
    auto path = buildPath(*track, gain);
    if (!force && lastSignalPath_ == path) return;
    lastSignalPath_ = path;
    sendEvent(player_events::SignalPathChanged{std::move(path)});
}

SignalPath PlaybackEngine::buildPath(const PlayableTrack& track, float gain) const {
    SignalPathInputs inputs;
    std::shared_ptr<OutputEngine> out;
    {
        std::lock_guard lock(lock_);
        // Copied in one go, so that the settings, flags and output belong to the same moment.
        inputs.eq = settings_.eq;
        inputs.exclusiveActive = exclusiveActive_;
        inputs.hogRefused = hogRefused_;
        inputs.outputError = outputError_;
        out = output_;
    }
    // Only a running output vouches for the output stage: one whose start failed plays nothing.
    inputs.hasOutput = out && out->isRunning();
    inputs.outputRate = inputs.hasOutput ? out->sampleRate() : 0.0;
    inputs.integerMode = inputs.hasOutput && out->integerMode();
    inputs.route = currentRoute();
    return buildSignalPath(track, gain, inputs);
}

void PlaybackEngine::doTick() {
    {
        std::optional<std::int64_t> trackId;
        {
            std::lock_guard lock(lock_);
            if (playing_) trackId = playing_->track.id;
        }
        // failOutput() has already sent the error and the stop, so the rest of this tick is
        // skipped.
        if (reportFailedOutput(trackId)) return;
        const auto out = output();
        // True is returned only for an existing output, so out can be used below without a check.
        if (outputStalled(out)) {
            failOutput(trackId, stoppedTakingAudio(out->device()));
            return;
        }
        logUnderruns(out, trackId);
    }
    std::shared_ptr<OutputEngine> out = output();
    const std::int64_t played = out ? out->framesHeard() : 0;
    // Events are collected under the lock and sent after it: a handler that calls output() would
    // otherwise block on the lock this thread holds.
    std::vector<PlayerEvent> queued;
    bool started = false;
    std::optional<PlayerState> newState;
    std::optional<std::int64_t> playingId;
    std::int64_t position = 0;
    {
        std::lock_guard lock(lock_);
        // The feeder is already on the next track, but it becomes the playing one only when its
        // first frame is due: with outputStart 88200, at the first tick that finds at least 88200
        // frames heard.
        if (decoding_ && decoding_ != playing_ && decoding_->outputStart >= 0 &&
            played >= decoding_->outputStart) {
            playing_ = decoding_;
            needNextSent_ = false;
            queued.emplace_back(player_events::TrackStarted{playing_->track.id});
            started = true;
        }
        position = positionLocked();
        if (playing_) {
            playingId = playing_->track.id;
            // A track that failed before anything of it was written has nothing left to play.
            const bool heard = playing_->outputStart < 0 || played >= framesWritten_;
            // Tested before the end of the track, so that a failed output gives a stop without
            // TrackEnded and the queue does not move on.
            if (outputFailed_) {
                newState = PlayerState::stopped;
            } else if (playing_->decodeDone && playing_ == decoding_ && !upcoming_ && !ended_ &&
                       heard) {
                // Keeps TrackEnded to one per load and stops later ticks from reporting playing or
                // buffering again.
                ended_ = true;
                queued.emplace_back(player_events::TrackEnded{playing_->track.id});
                newState = PlayerState::stopped;
            } else if (!ended_ && !wantPaused_) {
                // Needs at least one frame of this track heard: with outputStart 1000, a count of
                // 1000 is still buffering and 1001 is playing.
                newState = playing_->outputStart >= 0 && playing_->outputStart < played
                               ? PlayerState::playing
                               : PlayerState::buffering;
            }
        }
        // Asks once per track, and not while a successor is waiting or already being decoded. A
        // duration of 0 meets the limit at once.
        if (!needNextSent_ && !upcoming_ && decoding_ && decoding_ == playing_ && !ended_ &&
            decoding_->track.durationMs - position <= kNeedNextMs) {
            needNextSent_ = true;
            queued.emplace_back(player_events::NeedNext{decoding_->track.id});
        }
    }
    if (started) emitSignalPath(false);
    for (const auto& event : queued)
        sendEvent(event);
    if (newState) setState(*newState, false);
    const auto now = clock_.now();
    if (playingId && (!lastStateEmit_ || now - *lastStateEmit_ >= 1s))
        emitState(playingId, position);

    if (now - lastDeviceCheck_ < 1s) return;
    lastDeviceCheck_ = now;
    std::optional<AudioDevice> device;
    {
        std::lock_guard lock(lock_);
        if (output_) device = device_;
    }
    if (device && !device->isAlive()) failOutput(playingId, disconnected(*device));
    emitSignalPath(false);
}

// Silence inside the music is never wanted: each time the output ran dry while audio was
// expected (a download or decoder that fell behind), how long for.
void PlaybackEngine::logUnderruns(const std::shared_ptr<OutputEngine>& out,
                                  std::optional<std::int64_t> trackId) {
    if (!out) return;
    // For 4410 frames at 44100 Hz the log says 100 ms.
    const auto dry = out->takeUnderruns();
    if (dry.count == 0) return;
    const double rate = out->sampleRate();
    const auto ms =
        rate > 0 ? static_cast<std::int64_t>(static_cast<double>(dry.frames) * 1000.0 / rate) : 0;
    log::get("playback")
        ->warn("output underrun: {} frames ({} ms) of silence in track {}{}", dry.frames, ms,
               trackId ? std::to_string(*trackId) : "none",
               dry.count > 1 ? fmt::format(", in {} gaps", dry.count) : "");
}

// An output that stopped taking audio after it started, or did not start again on a resume, is
// reported like a lost device (the error, then a stop that releases it), so that the zone does
// not stay "playing" on a position that no longer moves.
bool PlaybackEngine::reportFailedOutput(std::optional<std::int64_t> trackId) {
    const auto out = output();
    const auto failed = out ? out->failure() : std::nullopt;
    if (!failed) return false;
    // A lost device may surface as some other error first, so the device itself is asked too and
    // the message names the real cause.
    if (failed->status == -ENODEV || !out->device().isAlive())
        failOutput(trackId, disconnected(out->device()));
    else if (failed->status == -ETIMEDOUT)
        failOutput(trackId, stoppedTakingAudio(out->device()));
    else
        failOutput(trackId, stoppedTakingAudio(out->device(), failed->statusText()));
    return true;
}

// A running output asks for frames all the time, silence included when the ring runs dry (a slow
// download, the end of a track), and stands only while paused. One whose count stays put while a
// track plays is stuck: a frozen sound server answers neither writes nor waits, and no error ever
// comes from it, while the zone would stay "playing" on a position that no longer moves.
bool PlaybackEngine::outputStalled(const std::shared_ptr<OutputEngine>& out) {
    bool playing = false;
    {
        std::lock_guard lock(lock_);
        playing = out && playing_ && !wantPaused_ && !ended_ && !outputFailed_;
    }
    if (!playing || !out->isRunning() || out->isPaused()) {
        // Time spent paused, stopped or ended must not count, so the watch starts afresh when play
        // goes on.
        stallWatch_.reset();
        return false;
    }
    const std::int64_t rendered = out->framesRendered();
    const auto now = clock_.now();
    // A first look, another output or a count that moved restarts the watch. With a limit of 5 s,
    // a count first seen at 10 s is reported at the first tick from 15 s on. The output is held
    // weakly, so the watch does not keep a released one alive.
    if (!stallWatch_ || stallWatch_->output.lock() != out || stallWatch_->rendered != rendered) {
        stallWatch_ = StallWatch{out, rendered, now};
        return false;
    }
    return now - stallWatch_->since >= stallTimeout_;
}

// The output's failure: one error, then a stop that lets the device go without waiting for it (it
// may not answer any more). The zone stops on the track at the position it reached, so that a
// play starts it there again, on a device opened anew.
void PlaybackEngine::failOutput(std::optional<std::int64_t> trackId, std::string message) {
    sendEvent(player_events::Error{trackId, std::move(message)});
    if (auto done = endGeneration()) done->waitFor(kFeederWait);
    joinFinishedFeeders();
    std::shared_ptr<OutputEngine> out;
    std::uint64_t run = 0;
    {
        std::lock_guard lock(lock_);
        if (playing_) {
            // Must be read before output_ is taken out below, since the position depends on its
            // counter. It is then fixed as the start of a new item: 1500 ms at 44100 Hz becomes
            // frame 66150, which positionLocked() returns as 1500 ms without an output.
            const std::int64_t positionMs = positionLocked();
            auto item = makeItem(playing_->track, startSampleAt(playing_->track, positionMs));
            item->gain = playing_->gain;
            playing_ = decoding_ = std::move(item);
        }
        if (upcoming_) upcoming_->cancel();
        upcoming_.reset();
        // Nothing plays on: no end of the track, no next one, until a play or a load.
        ended_ = true;
        // Makes later ticks keep the state at stopped until a load or stop clears it.
        outputFailed_ = true;
        out = std::exchange(output_, nullptr);
        exclusiveActive_ = false;
        run = generation_;
    }
    if (out) out->abandonDevice(run);
    setState(PlayerState::stopped, true);
}

}  // namespace quillet::playback
