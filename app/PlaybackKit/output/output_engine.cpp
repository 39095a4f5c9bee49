/*
 * Plays queued samples on one output device and tells its callers apart by run, so that a call
 * from an older run has no effect. Control calls hold calls_ from start to end and take state_
 * only for short steps inside. A writer fills the ring, and the stream's callback empties it in
 * render, which itself takes neither lock. The two sides share atomics for the prefill hold, the
 * gain and the frame counts from which framesHeard and the underruns are worked out.
 */
#include "app/PlaybackKit/output/output_engine.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "app/PlaybackKit/output/clock.hpp"

namespace quillet::playback {

namespace {

constexpr double kRateSwitchTimeout = 3.0;
constexpr auto kDrainPoll = std::chrono::milliseconds(5);
constexpr auto kDeviceBufferWait = std::chrono::milliseconds(100);

std::size_t ringCapacity(double ringSeconds, double maxRate) {
    // The product is in frames and the ring counts samples, two to a frame: 4 seconds at 192000 Hz
    // give 768000 frames and 1536000 samples.
    const double frames = ringSeconds * maxRate;
    return frames > 0 ? static_cast<std::size_t>(frames) * 2 : 2;
}

}  // namespace

OutputEngine::OutputEngine(AudioDevice device, double ringSeconds, double maxRate)
    : device_(std::move(device)),
      ring_(ringCapacity(ringSeconds, maxRate)),
      gainBits_(std::bit_cast<std::uint32_t>(1.0f)) {}

OutputEngine::~OutputEngine() {
    std::lock_guard calls(calls_);
    disposeStream(true);
}

// Called with state_ held. An equal run passes, so one run can make many calls; after run 6 is
// admitted, run 5 is refused.
bool OutputEngine::admit(OutputRun run) {
    if (run < newestRun_) return false;
    newestRun_ = run;
    return true;
}

OutputStream* OutputEngine::currentStream(bool* paused) const {
    std::lock_guard guard(state_);
    if (paused != nullptr) *paused = isPaused_;
    return stream_.get();
}

// Only holders of `calls_` replace the stream, so the one taken out here is theirs to end.
void OutputEngine::disposeStream(bool wait) {
    // Taken out under state_ but ended outside it, so that writers and state queries are not held
    // up while the stream stops.
    std::unique_ptr<OutputStream> stream;
    {
        std::lock_guard guard(state_);
        stream = std::move(stream_);
        isRunning_ = false;
        isPaused_ = false;
        resumeFailure_.reset();
    }
    if (!stream) return;
    if (wait)
        stream->stop();
    else
        stream->release();
}

std::optional<OutputEngineError> OutputEngine::failureLocked() const {
    if (resumeFailure_) return resumeFailure_;
    if (!stream_ || !isRunning_) return std::nullopt;
    if (auto failed = stream_->failure())
        return OutputEngineError::audioUnit(failed->status, std::move(failed->step));
    return std::nullopt;
}

std::optional<OutputEngineError> OutputEngine::failure() const {
    std::lock_guard guard(state_);
    return failureLocked();
}

std::expected<void, OutputEngineError> OutputEngine::configureDevice(double sampleRate,
                                                                     bool exclusive) {
    // If a later step fails, the access taken here is not given back in this method; start does
    // that.
    if (exclusive && !device_.takeHogMode()) return std::unexpected(OutputEngineError::hogMode());
    if (!device_.setNominalSampleRate(sampleRate, kRateSwitchTimeout)) {
        return std::unexpected(OutputEngineError::sampleRate(sampleRate));
    }
    if (exclusive) device_.setBestPhysicalFormat(sampleRate);
    return {};
}

std::expected<void, OutputEngineError> OutputEngine::openAndStart(OutputRun run, double sampleRate,
                                                                  int channels, bool integer32) {
    {
        // Set before the stream opens, because its callback may run as soon as start is called,
        // before stream_ is published, and render reads channels_ and integerRender_ without a
        // lock.
        std::lock_guard guard(state_);
        sampleRate_ = sampleRate;
        requestedRate_ = sampleRate;
        channels_ = channels;
        integerMode_ = integer32;
        integerRender_ = integer32;
    }
    auto opened = device_.system().openStream(device_.id(), {sampleRate, channels, integer32},
                                              &OutputEngine::renderCallback, this);
    if (!opened) {
        return std::unexpected(
            OutputEngineError::audioUnit(opened.error().status, std::move(opened.error().step)));
    }
    auto running = (*opened)->start();
    if (!running) {
        (*opened)->stop();
        return std::unexpected(
            OutputEngineError::audioUnit(running.error().status, std::move(running.error().step)));
    }
    std::lock_guard guard(state_);
    if (!admit(run)) {
        (*opened)->release();
        return std::unexpected(OutputEngineError::superseded());
    }
    if (const auto actual = (*opened)->actualSampleRate(); actual && *actual > 0)
        sampleRate_ = *actual;
    stream_ = std::move(*opened);
    isRunning_ = true;
    isPaused_ = false;
    return {};
}

std::expected<void, OutputEngineError> OutputEngine::start(OutputRun run, double sampleRate,
                                                           int channels, bool exclusive,
                                                           bool integer32) {
    std::lock_guard calls(calls_);
    {
        std::lock_guard guard(state_);
        if (!admit(run)) return std::unexpected(OutputEngineError::superseded());
    }
    disposeStream(true);
    ring_.reset();  // no stream renders now
    {
        std::lock_guard guard(state_);
        // Armed before the new stream opens, so that its first callback already holds.
        holdForPrefill(sampleRate, channels);
    }

    auto started = [&]() -> std::expected<void, OutputEngineError> {
        if (channels < 1 || channels > EQRenderer::kMaxChannels) {
            return std::unexpected(OutputEngineError::audioUnit(-EINVAL, "format"));
        }
        if (auto configured = configureDevice(sampleRate, exclusive); !configured) {
            return configured;
        }
        return openAndStart(run, sampleRate, channels, integer32);
    }();
    // Exclusive access would otherwise stay with a process that plays nothing on the device.
    if (!started && exclusive && started.error().kind != OutputEngineError::Kind::hogMode) {
        device_.releaseHogMode();
    }
    return started;
}

// Holds calls_ for the whole action but drops state_ after the admission, since the actions lock
// it themselves. True means only that the run was admitted: pausing without a stream also returns
// true.
template <typename Action>
bool OutputEngine::actFor(OutputRun run, Action action) {
    std::lock_guard calls(calls_);
    {
        std::lock_guard guard(state_);
        if (!admit(run)) return false;
    }
    action();
    return true;
}

bool OutputEngine::stop(OutputRun run) {
    return actFor(run, [this] { disposeStream(true); });
}

bool OutputEngine::releaseDevice(OutputRun run) {
    return actFor(run, [this] {
        disposeStream(true);
        device_.releaseHogMode();
    });
}

bool OutputEngine::abandonDevice(OutputRun run) {
    return actFor(run, [this] {
        disposeStream(false);
        device_.releaseHogMode();
    });
}

bool OutputEngine::pause(OutputRun run) {
    return actFor(run, [this] {
        bool paused = false;
        if (OutputStream* stream = currentStream(&paused); stream && !paused) {
            stream->pause();
            std::lock_guard guard(state_);
            isPaused_ = true;
        }
    });
}

bool OutputEngine::resume(OutputRun run) {
    return actFor(run, [this] {
        bool paused = false;
        OutputStream* stream = currentStream(&paused);
        if (!stream || !paused) return;
        auto resumed = stream->resume();
        std::lock_guard guard(state_);
        // Cleared on failure as well: the stream then counts as failed rather than paused, and a
        // second resume does nothing.
        isPaused_ = false;
        if (!resumed) {
            resumeFailure_ = OutputEngineError::audioUnit(resumed.error().status,
                                                          std::move(resumed.error().step));
        }
    });
}

bool OutputEngine::discardBuffered(OutputRun run) {
    return actFor(run, [this] {
        // A paused device still holds its last frames: they go too.
        bool paused = false;
        if (OutputStream* stream = currentStream(&paused); stream && paused) stream->stop();
        ring_.reset();
        std::lock_guard guard(state_);
        holdForPrefill(sampleRate_, channels_);
    });
}

void OutputEngine::setPrefill(double seconds, double limitSeconds) {
    std::lock_guard guard(state_);
    prefillSeconds_ = std::max(0.0, seconds);
    prefillLimit_ = std::max(0.0, limitSeconds);
}

void OutputEngine::holdForPrefill(double sampleRate, int channels) {
    if (prefillSeconds_ <= 0 || sampleRate <= 0) return;
    const double samples = prefillSeconds_ * sampleRate * channels;
    // A target above the ring's capacity could never be queued, hence the cap at half of it. At
    // 48000 Hz stereo, 0.5 seconds ask for 48000 samples.
    prefillSamples_.store(std::min(ring_.capacity() / 2, static_cast<std::size_t>(samples)));
    // The limit is a count of rendered frames, which goes on rising during the hold because held
    // silence is counted: 2 seconds at 48000 Hz put it 96000 frames ahead.
    holdUntil_.store(renderedFrames_.load() +
                     static_cast<std::int64_t>(prefillLimit_ * sampleRate));
    // Stored last, so a callback that sees the flag also sees the two limits above.
    holding_.store(true);
}

OutputEngine::Underruns OutputEngine::takeUnderruns() {
    // Runs are taken before frames, while countShortfall adds the frames first, so the frames of a
    // counted run are handed out by this call or were by an earlier one.
    return {endedDryRuns_.exchange(0), endedDryFrames_.exchange(0)};
}

std::size_t OutputEngine::write(OutputRun run, const float* samples, std::size_t count) {
    std::lock_guard guard(state_);
    // A newer run is let through without being admitted: writing does not raise newestRun_.
    if (run < newestRun_) return 0;
    return ring_.write(samples, count);
}

std::size_t OutputEngine::write(OutputRun run, const std::int32_t* samples, std::size_t count) {
    std::lock_guard guard(state_);
    if (run < newestRun_) return 0;
    return ring_.write(samples, count);
}

bool OutputEngine::drain(double timeoutSeconds) {
    Clock& clock = device_.system().clock();
    const auto timeout =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(timeoutSeconds));
    std::size_t last = ring_.available();
    Clock::TimePoint lastProgress = clock.now();
    while (last > 0) {
        clock.sleepFor(kDrainPoll);
        const std::size_t now = ring_.available();
        if (now == last) {
            if (clock.now() - lastProgress > timeout) return false;
        } else {
            last = now;
            lastProgress = clock.now();
        }
    }
    // An empty ring only means that the callback has taken the last samples; the device may still
    // be playing them.
    clock.sleepFor(kDeviceBufferWait);
    return true;
}

double OutputEngine::sampleRate() const {
    std::lock_guard guard(state_);
    return sampleRate_;
}

double OutputEngine::requestedRate() const {
    std::lock_guard guard(state_);
    return requestedRate_;
}

// Read in the order the render thread's writes make safe: the played count before the end of the
// last audio (stored first), the rendered count before the delay (a period is counted as unheard
// before the render counts it). Read the other way, a period rendered between the two reads would
// be taken for heard.
std::int64_t OutputEngine::framesHeard() const {
    const std::int64_t played = playedFrames_.load();
    const std::int64_t audioEnd = lastAudioEnd_.load();
    const std::int64_t rendered = renderedFrames_.load();
    std::int64_t delay = 0;
    {
        std::lock_guard guard(state_);
        if (stream_) delay = stream_->delayFrames();
    }
    if (delay <= 0) return played;
    // Audio and silence leave the callback in one line; of the `delay` last rendered frames, those
    // before the last audio frame's end are audio still waiting.
    const std::int64_t heardUpTo = rendered - delay;
    // With 1000 played, audio ending at 1000, 1536 rendered and a delay of 700, heardUpTo is 836,
    // so 164 frames wait and 836 were heard. The clamp gives 0 when the whole delay is silence,
    // and keeps the result from going below zero.
    const std::int64_t waiting = std::clamp<std::int64_t>(audioEnd - heardUpTo, 0, played);
    return played - waiting;
}

int OutputEngine::channels() const {
    std::lock_guard guard(state_);
    return channels_;
}

bool OutputEngine::integerMode() const {
    std::lock_guard guard(state_);
    return integerMode_;
}

bool OutputEngine::isRunning() const {
    std::lock_guard guard(state_);
    return isRunning_ && !failureLocked();
}

bool OutputEngine::isPaused() const {
    std::lock_guard guard(state_);
    return isPaused_;
}

float OutputEngine::gain() const {
    return std::bit_cast<float>(gainBits_.load());
}

void OutputEngine::setGain(float gain) {
    gainBits_.store(std::bit_cast<std::uint32_t>(std::clamp(gain, 0.0f, 1.0f)));
}

bool OutputEngine::renderCallback(void* context, void* samples, std::size_t frames) {
    return static_cast<OutputEngine*>(context)->render(samples, frames);
}

// Released once the prefill is queued, or all the audio there is, or the wait is over with some
// audio queued; an empty ring always holds (there is nothing to start with).
bool OutputEngine::stillHeld() {
    const std::size_t queued = ring_.available();
    // With a target of 48000, 30000 queued samples hold while more audio is expected and the limit
    // has not passed. Once released, the flag stays off until holdForPrefill sets it again.
    const bool held = queued == 0 || (queued < prefillSamples_.load() && expectsAudio() &&
                                      renderedFrames_.load() < holdUntil_.load());
    if (!held) holding_.store(false);
    return held;
}

// A run of silence while audio is expected ends when audio comes again, or when no more is
// expected; then it is handed to the control side, which logs it.
void OutputEngine::countShortfall(std::size_t frames, bool audioCame) {
    const bool expected = expectsAudio();
    const std::int64_t dry = dryFrames_.load(std::memory_order_relaxed);
    // Periods of 512 that lack 100, then 512, then 0 frames make one run of 612. If the third
    // lacks 50, that run still ends and a new one starts at 50.
    if (dry > 0 && (audioCame || !expected)) {
        endedDryFrames_.fetch_add(dry);
        endedDryRuns_.fetch_add(1);
        dryFrames_.store(0, std::memory_order_relaxed);
    }
    if (frames == 0 || !expected) return;
    underrunFrames_.fetch_add(static_cast<std::int64_t>(frames));
    dryFrames_.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
}

bool OutputEngine::render(void* samples, std::size_t frames) {
    if (samples == nullptr) return true;
    // Read without state_: a control thread may hold it while asking the stream for its delay, and
    // a stream that renders under its own lock, as the fake one does, would then deadlock.
    const int channels = channels_;
    const std::size_t wanted = frames * static_cast<std::size_t>(channels);
    if (holding_.load() && stillHeld()) {
        std::memset(samples, 0, wanted * sizeof(std::uint32_t));
        // Held silence counts as rendered but neither as played nor as an underrun; the count also
        // moves the hold toward holdUntil_.
        renderedFrames_.fetch_add(static_cast<std::int64_t>(frames));
        return false;
    }
    const float g = gain();
    std::size_t got = 0;
    if (integerRender_) {
        auto* words = static_cast<std::int32_t*>(samples);
        got = ring_.read(words, wanted);
        eq_.processInt32(words, got, channels, static_cast<double>(g));
    } else {
        auto* floats = static_cast<float*>(samples);
        got = ring_.read(floats, wanted);
        bool dither = processing();
        if (g != 1.0f) {
            for (std::size_t i = 0; i < got; ++i)
                floats[i] *= g;
            dither = true;
        }
        eq_.process(floats, got, channels, dither);
    }
    if (got < wanted) {
        // Zero bits are silence in both formats, and both use four bytes per sample.
        std::memset(static_cast<std::uint32_t*>(samples) + got, 0,
                    (wanted - got) * sizeof(std::uint32_t));
    }
    countShortfall((wanted - got) / static_cast<std::size_t>(channels), got > 0);
    const auto before = renderedFrames_.load(std::memory_order_relaxed);
    // The end of the audio is stored before the played count, as framesHeard reads them the other
    // way round, and the rendered count goes last. With 5120 frames before and 824 of 1024 stereo
    // samples read, the audio ends at 5532 while the rendered count goes to 5632.
    if (got > 0) lastAudioEnd_.store(before + static_cast<std::int64_t>(got / channels));
    playedFrames_.fetch_add(static_cast<std::int64_t>(got / channels));
    renderedFrames_.fetch_add(static_cast<std::int64_t>(frames));
    return true;
}

}  // namespace quillet::playback
