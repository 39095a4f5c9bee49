// The engine's output policy: which device plays at which rate, reuse of a running output for a
// gapless change, exclusive mode, the equaliser and dither settings, and the current route.
#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <thread>

#include "app/PlaybackKit/decoding/hq_resampler.hpp"
#include "app/PlaybackKit/decoding/stream_error.hpp"
#include "app/PlaybackKit/engine/engine_item.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"

namespace quillet::playback {
namespace {

using namespace std::chrono_literals;

// Transports whose devices follow the source rate and may be taken exclusively.
constexpr std::array<std::string_view, 5> kFollowingTransports = {"USB", "Virtual", "Line out",
                                                                  "HDMI", "DisplayPort"};

bool followsSource(const std::string& transport) {
    return std::find(kFollowingTransports.begin(), kFollowingTransports.end(), transport) !=
           kFollowingTransports.end();
}

double outputRateFor(const std::optional<AudioDevice>& device, double sourceRate) {
    if (!device) return sourceRate;
    const double nominal = device->nominalSampleRate();
    if (followsSource(OutputRoute::of(*device).transport) || nominal <= 0) {
        const auto available = device->availableSampleRates(sourceRate);
        return output_rate(sourceRate, available);
    }
    return nominal;
}

}  // namespace

std::optional<AudioDevice> PlaybackEngine::chooseDevice() const {
    std::optional<std::string> uid;
    {
        std::lock_guard lock(lock_);
        uid = settings_.deviceUID;
    }
    if (uid) {
        if (auto device = AudioDevice::withUID(audio_, *uid)) return device;
    }
    return AudioDevice::defaultOutput(audio_);
}

std::optional<OutputRoute> PlaybackEngine::currentRoute() const {
    std::optional<AudioDevice> device;
    {
        std::lock_guard lock(lock_);
        device = device_;
    }
    if (!device) device = chooseDevice();
    if (!device) return std::nullopt;
    return OutputRoute::of(*device);
}

std::expected<double, PlaybackEngine::FeedError> PlaybackEngine::prepareOutput(double rate,
                                                                               int channels,
                                                                               bool integerWish,
                                                                               std::uint64_t run) {
    auto device = chooseDevice();
    const double outputRate = outputRateFor(device, rate);
    const bool integer = integerWish && outputRate == rate;

    auto out = output();
    // An output whose path runs its own rate was started with floats (below), so integers are
    // compared with what it would take now, or every track of such a path would reopen it.
    if (out && out->isRunning() && out->requestedRate() == outputRate &&
        out->channels() == channels &&
        out->integerMode() == (integer && out->sampleRate() == rate) && device &&
        device->uid() == out->device().uid()) {
        resumeIfWanted(run);
        return out->sampleRate();
    }

    // What is already buffered is heard to its end (the device's own buffer included) before the
    // output changes format; the silence until the new format starts is no underrun.
    if (out && out->isRunning()) {
        out->setExpectsAudio(false);
        feederWaiting_ = true;
        while (true) {
            std::int64_t written = 0;
            {
                std::lock_guard lock(lock_);
                if (generation_ != run) break;
                written = framesWritten_;
            }
            if (out->framesHeard() >= written) break;
            std::this_thread::sleep_for(5ms);
        }
        feederWaiting_ = false;
    }
    if (!current(run)) return std::unexpected(StreamError::cancelled().text());

    device = chooseDevice();
    if (!(out && device && device->uid() == out->device().uid())) {
        if (out) {
            out->releaseDevice(run);
            std::lock_guard lock(lock_);
            if (output_ == out) output_.reset();
            out.reset();
        }
        if (!device) return std::unexpected(OutputEngineError::noOutputDevice().description());
        out = std::make_shared<OutputEngine>(*device, 4.0, 192000.0);
        out->setPrefill(std::chrono::duration<double>(kPrefill).count(),
                        std::chrono::duration<double>(kPrefillLimit).count());
        std::lock_guard lock(lock_);
        if (generation_ != run) return std::unexpected(StreamError::cancelled().text());
        device_ = device;
        output_ = out;
        framesWritten_ = 0;
    }

    bool exclusiveWish = false;
    {
        std::lock_guard lock(lock_);
        hogRefused_ = false;
        exclusiveWish = settings_.exclusive;
    }
    const bool exclusive = exclusiveWish && followsSource(OutputRoute::of(out->device()).transport);
    auto started = out->start(run, outputRate, channels, exclusive, integer);
    bool exclusiveActive = exclusive;
    if (!started && started.error().kind == OutputEngineError::Kind::hogMode) {
        {
            std::lock_guard lock(lock_);
            hogRefused_ = true;
        }
        started = out->start(run, outputRate, channels, false, integer);
        exclusiveActive = false;
    }
    // A shared path that runs its own rate gets resampled floats, never integers.
    if (started && integer && out->sampleRate() != rate)
        started = out->start(run, outputRate, channels, exclusiveActive, false);
    if (!started) {
        if (started.error().kind == OutputEngineError::Kind::superseded)
            return std::unexpected(StreamError::cancelled().text());
        // Nothing plays now, exclusively or not: the last successful start no longer holds.
        {
            std::lock_guard lock(lock_);
            if (generation_ == run) exclusiveActive_ = false;
        }
        // A device that did not answer in time (a sound server that hangs) is named.
        if (started.error().kind == OutputEngineError::Kind::audioUnit &&
            started.error().status == -ETIMEDOUT)
            return std::unexpected("Output device " + out->device().name() + " did not answer");
        return std::unexpected(started.error().description());
    }
    const std::int64_t played = out->framesPlayed();
    {
        std::lock_guard lock(lock_);
        exclusiveActive_ = exclusiveActive;
        framesWritten_ = played;
    }
    out->setGain(1.0f);
    applyEQ();
    resumeIfWanted(run);
    return out->sampleRate();
}

// A pause or play that comes meanwhile acts on the output itself, and whichever call reaches the
// output last wins: the wish is read again after acting on it, until it holds still, so that a
// pause and play made while the feeder starts the output never leave it paused with play wanted.
void PlaybackEngine::resumeIfWanted(std::uint64_t run) {
    std::optional<bool> acted;
    while (true) {
        std::shared_ptr<OutputEngine> out;
        bool paused = false;
        {
            std::lock_guard lock(lock_);
            out = output_;
            paused = wantPaused_;
        }
        if (!out || acted == paused) return;
        if (paused)
            out->pause(run);
        else
            out->resume(run);
        acted = paused;
    }
}

void PlaybackEngine::applyEQ() {
    std::shared_ptr<OutputEngine> out;
    EQSettings eq;
    bool processing = false;
    {
        std::lock_guard lock(lock_);
        out = output_;
        eq = settings_.eq;
        processing = (playing_ && playing_->gain != 1.0f) || resampling_;
    }
    if (!out) return;
    const bool off = !eq.enabled || eq.isFlat();
    out->eq().set(off ? std::nullopt : std::optional(eq), out->sampleRate());
    int ditherBits = 24;
    const auto route = currentRoute();
    if (route && route->physicalBits && !route->physicalIsFloat)
        ditherBits = std::min(out->integerMode() ? 32 : 24, std::max(16, *route->physicalBits));
    out->eq().setDitherBits(ditherBits);
    out->setProcessing(processing);
}

}  // namespace quillet::playback
