#include "app/PlaybackKit/output/alsa_output_stream.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/PlaybackKit/output/alsa_device_catalog.hpp"
#include "core/log/log.hpp"

namespace quillet::playback::alsa {

namespace {

constexpr unsigned kBufferMicroseconds = 100'000;
constexpr int kWaitMilliseconds = 50;

snd_pcm_format_t alsaFormat(AlsaSampleLayout layout) {
    switch (layout) {
        case AlsaSampleLayout::s16:
            return SND_PCM_FORMAT_S16_LE;
        case AlsaSampleLayout::s24Packed:
            return SND_PCM_FORMAT_S24_3LE;
        case AlsaSampleLayout::s24Low:
            return SND_PCM_FORMAT_S24_LE;
        case AlsaSampleLayout::s32:
            return SND_PCM_FORMAT_S32_LE;
        case AlsaSampleLayout::float32:
            return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_S32_LE;
}

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};

// Sets access, layout, channels and the rate (never resampled inside ALSA: exactly the client's,
// or the nearest one the device path runs), a 100 ms buffer in periods of about a quarter of it.
std::expected<AlsaOutputStream::Geometry, StreamFailure> configure(snd_pcm_t* pcm,
                                                                   const ClientFormat& format,
                                                                   AlsaSampleLayout layout,
                                                                   AlsaOutputStream::Rate mode) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (int e = snd_pcm_hw_params_malloc(&raw); e < 0)
        return std::unexpected(StreamFailure{e, "format"});
    std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> hw(raw);
    unsigned rate = static_cast<unsigned>(format.sampleRate);
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kBufferMicroseconds / 4;
    int dir = 0;
    int status = snd_pcm_hw_params_any(pcm, raw);
    if (status >= 0) status = snd_pcm_hw_params_set_rate_resample(pcm, raw, 0);
    if (status >= 0) status = snd_pcm_hw_params_set_access(pcm, raw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (status >= 0) status = snd_pcm_hw_params_set_format(pcm, raw, alsaFormat(layout));
    if (status >= 0) {
        status = snd_pcm_hw_params_set_channels(pcm, raw, static_cast<unsigned>(format.channels));
    }
    if (status >= 0) {
        status = mode == AlsaOutputStream::Rate::exact
                     ? snd_pcm_hw_params_set_rate(pcm, raw, rate, 0)
                     : snd_pcm_hw_params_set_rate_near(pcm, raw, &rate, nullptr);
    }
    if (status >= 0) status = snd_pcm_hw_params_set_buffer_time_near(pcm, raw, &bufferTime, &dir);
    if (status >= 0) status = snd_pcm_hw_params_set_period_time_near(pcm, raw, &periodTime, &dir);
    if (status >= 0) status = snd_pcm_hw_params(pcm, raw);
    if (status < 0) return std::unexpected(StreamFailure{status, "format"});

    AlsaOutputStream::Geometry geometry;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    unsigned actual = 0;
    snd_pcm_hw_params_get_period_size(raw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(raw, &buffer);
    snd_pcm_hw_params_get_rate(raw, &actual, &dir);
    geometry.periodFrames = period;
    geometry.bufferFrames = buffer;
    geometry.rate = actual > 0 ? double(actual) : format.sampleRate;
    geometry.canPause = snd_pcm_hw_params_can_pause(raw) == 1;
    geometry.deviceFormat = negotiatedFormat(pcm);

    snd_pcm_sw_params_t* swRaw = nullptr;
    if (int e = snd_pcm_sw_params_malloc(&swRaw); e < 0) {
        return std::unexpected(StreamFailure{e, "initialize"});
    }
    std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter> sw(swRaw);
    status = snd_pcm_sw_params_current(pcm, swRaw);
    // Start only once the buffer is full, so the first periods do not underrun.
    if (status >= 0)
        status = snd_pcm_sw_params_set_start_threshold(pcm, swRaw, buffer - buffer % period);
    if (status >= 0) status = snd_pcm_sw_params_set_avail_min(pcm, swRaw, period);
    if (status >= 0) status = snd_pcm_sw_params(pcm, swRaw);
    if (status < 0) return std::unexpected(StreamFailure{status, "initialize"});
    return geometry;
}

}  // namespace

std::expected<std::unique_ptr<AlsaOutputStream>, StreamFailure> AlsaOutputStream::open(
    std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format, AlsaSampleLayout layout,
    RenderCallback render, void* context, Rate rate) {
    auto geometry = configure(pcm.get(), format, layout, rate);
    if (!geometry) return std::unexpected(geometry.error());
    return std::make_unique<AlsaOutputStream>(std::move(pcm), format, layout, render, context,
                                              *geometry);
}

AlsaOutputStream::AlsaOutputStream(std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format,
                                   AlsaSampleLayout layout, RenderCallback render, void* context,
                                   Geometry geometry)
    : pcm_(std::move(pcm)),
      format_(format),
      layout_(layout),
      render_(render),
      context_(context),
      periodFrames_(geometry.periodFrames),
      geometry_(geometry),
      frameBytes_(bytesPerSample(layout) * static_cast<std::size_t>(format.channels)),
      client_(periodFrames_ * static_cast<std::size_t>(format.channels)),
      device_(client_.size() * bytesPerSample(layout)),
      history_(geometry.bufferFrames * frameBytes_),
      replay_(2 * (geometry.bufferFrames + periodFrames_) * frameBytes_) {}

AlsaOutputStream::~AlsaOutputStream() {
    stop();
}

std::expected<void, StreamFailure> AlsaOutputStream::start() {
    if (thread_.joinable()) return {};
    const PipeSignalGuard held;
    if (pausedInDevice_) {
        // A paused device that is started anew (not resumed) forgets what it held.
        pausedInDevice_ = false;
        snd_pcm_drop(pcm_.get());
    }
    replayFrames_ = 0;
    unheard_.store(0);
    return prepareAndLaunch();
}

std::expected<void, StreamFailure> AlsaOutputStream::prepareAndLaunch() {
    if (int status = snd_pcm_prepare(pcm_.get()); status < 0) {
        return std::unexpected(StreamFailure{status, "start"});
    }
    writtenSincePrepare_ = 0;
    deviceDelay_ = 0;
    return launch();
}

std::expected<void, StreamFailure> AlsaOutputStream::launch() {
    stopping_.store(false);
    failedStatus_.store(0);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(StreamFailure{-error.code().value(), "start"});
    }
    return {};
}

void AlsaOutputStream::endThread() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    thread_.join();
}

void AlsaOutputStream::stop() {
    endThread();
    const PipeSignalGuard held;
    replayFrames_ = 0;
    pausedInDevice_ = false;
    snd_pcm_drop(pcm_.get());
    unheard_.store(0);
}

std::int64_t AlsaOutputStream::readDelay() const {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_.get(), &delay) < 0) return 0;
    return std::max<std::int64_t>(delay, 0);
}

void AlsaOutputStream::pause() {
    if (!thread_.joinable()) return;
    endThread();
    const PipeSignalGuard held;
    // `replay_` now holds what the thread had rendered but not written when it stopped: it is
    // written first on resume, whichever way the device is held.
    const snd_pcm_state_t state = snd_pcm_state(pcm_.get());
    if (geometry_.canPause && state == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_.get(), 1) == 0) {
        pausedInDevice_ = true;
        unheard_.store(readDelay() + static_cast<std::int64_t>(replayFrames_));
        return;
    }
    if (state == SND_PCM_STATE_PREPARED) {
        // Written but never started (below the start threshold): it stays in the device.
        unheard_.store(readDelay() + static_cast<std::int64_t>(replayFrames_));
        return;
    }
    // No pause here: the device's buffer is dropped, so the frames it has not played yet are
    // written again first, ahead of those the thread had in hand.
    const std::size_t ringFrames = history_.size() / frameBytes_;
    const std::size_t room = replay_.size() / frameBytes_ - replayFrames_;
    const auto unplayed =
        static_cast<std::size_t>(state == SND_PCM_STATE_RUNNING ? readDelay() : 0);
    const std::size_t replay = std::min({unplayed, ringFrames, room});
    std::memmove(replay_.data() + replay * frameBytes_, replay_.data(),
                 replayFrames_ * frameBytes_);
    for (std::size_t i = 0; i < replay; ++i) {
        const std::size_t frame = (historyEnd_ + ringFrames - replay + i) % ringFrames;
        std::memcpy(replay_.data() + i * frameBytes_, history_.data() + frame * frameBytes_,
                    frameBytes_);
    }
    replayFrames_ += replay;
    snd_pcm_drop(pcm_.get());
    unheard_.store(static_cast<std::int64_t>(replayFrames_));
}

std::expected<void, StreamFailure> AlsaOutputStream::resume() {
    if (thread_.joinable()) return {};
    const PipeSignalGuard held;
    if (pausedInDevice_) {
        pausedInDevice_ = false;
        if (snd_pcm_pause(pcm_.get(), 0) == 0) return launch();
        snd_pcm_drop(pcm_.get());
    }
    // Prepared but never started: what it holds is still there.
    if (snd_pcm_state(pcm_.get()) == SND_PCM_STATE_PREPARED) return launch();
    return prepareAndLaunch();
}

std::optional<double> AlsaOutputStream::actualSampleRate() const {
    return geometry_.rate;
}

std::optional<StreamFailure> AlsaOutputStream::failure() const {
    const int status = failedStatus_.load();
    if (status == 0) return std::nullopt;
    return StreamFailure{status, "write"};
}

std::int64_t AlsaOutputStream::delayFrames() const {
    return unheard_.load();
}

void AlsaOutputStream::remember(const std::byte* bytes, std::size_t frames) {
    const std::size_t ringFrames = history_.size() / frameBytes_;
    if (ringFrames == 0) return;
    if (frames > ringFrames) {
        bytes += (frames - ringFrames) * frameBytes_;
        frames = ringFrames;
    }
    const std::size_t first = std::min(frames, ringFrames - historyEnd_);
    std::memcpy(history_.data() + historyEnd_ * frameBytes_, bytes, first * frameBytes_);
    std::memcpy(history_.data(), bytes + first * frameBytes_, (frames - first) * frameBytes_);
    historyEnd_ = (historyEnd_ + frames) % ringFrames;
}

// Writes the frames whole unless stopped, counting in `done` those the device took; ALSA's error
// code when the device takes no more. After each write the unheard count is what the device
// holds plus what is still in hand.
int AlsaOutputStream::writeFrames(const std::byte* bytes, std::size_t frames, std::size_t& done) {
    done = 0;
    while (done < frames && !stopping_.load()) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm_.get(), bytes + done * frameBytes_, frames - done);
        if (written >= 0) {
            remember(bytes + done * frameBytes_, static_cast<std::size_t>(written));
            done += static_cast<std::size_t>(written);
            writtenSincePrepare_ += static_cast<std::size_t>(written);
            // A device that takes every write at once (ALSA's null) never reaches the start
            // threshold by itself; a whole buffer written starts it.
            if (writtenSincePrepare_ >= geometry_.bufferFrames &&
                snd_pcm_state(pcm_.get()) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pcm_.get());
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_.get(), &delay) == 0)
                deviceDelay_ = std::max<std::int64_t>(delay, 0);
            unheard_.store(deviceDelay_ + static_cast<std::int64_t>(frames - done));
        } else if (written == -EAGAIN) {
            snd_pcm_wait(pcm_.get(), kWaitMilliseconds);
        } else if (const int recovered = snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1);
                   recovered < 0) {
            return recovered;  // -ENODEV, -EIO and the like: unplugged, or its server went away
        }
    }
    return 0;
}

// One period: render, convert, write it all. Stopped part way, the rest of the period is kept
// to be written first when the thread runs again.
int AlsaOutputStream::writePeriod() {
    // Counted as unheard before the render counts it as played, so that no reader ever takes
    // these frames for heard while they are still in hand.
    unheard_.fetch_add(static_cast<std::int64_t>(periodFrames_));
    render_(context_, client_.data(), periodFrames_);
    if (format_.integer32) {
        convertSamples(reinterpret_cast<const std::int32_t*>(client_.data()), device_.data(),
                       client_.size(), layout_);
    } else {
        convertSamples(reinterpret_cast<const float*>(client_.data()), device_.data(),
                       client_.size(), layout_);
    }
    std::size_t done = 0;
    const int status = writeFrames(device_.data(), periodFrames_, done);
    if (status == 0 && done < periodFrames_) {
        std::memcpy(replay_.data(), device_.data() + done * frameBytes_,
                    (periodFrames_ - done) * frameBytes_);
        replayFrames_ = periodFrames_ - done;
    }
    return status;
}

void AlsaOutputStream::run() {
    pthread_setname_np(pthread_self(), "quillet.output");
    // A sink whose reader went away fails the write, and so this stream.
    const PipeSignalGuard held;
    // Real-time priority where the system grants it; plain scheduling otherwise.
    sched_param priority{};
    priority.sched_priority = 70;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    int status = 0;
    if (replayFrames_ > 0) {
        std::size_t done = 0;
        status = writeFrames(replay_.data(), replayFrames_, done);
        std::memmove(replay_.data(), replay_.data() + done * frameBytes_,
                     (replayFrames_ - done) * frameBytes_);
        replayFrames_ -= done;
    }
    while (status == 0 && !stopping_.load())
        status = writePeriod();
    if (status != 0) {
        log::get("playback")->warn("output device stopped answering: {}", errorText(status));
        failedStatus_.store(status);
    }
}

}  // namespace quillet::playback::alsa
