#include "app/PlaybackKit/output/alsa_output_stream.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "app/PlaybackKit/output/alsa_device_catalog.hpp"
#include "app/PlaybackKit/output/alsa_output_stream_core.hpp"
#include "core/log/log.hpp"

namespace quillet::playback::alsa {

namespace {

// A device of its own is fed by a thread that asks for real-time priority: a short buffer keeps
// pause and seek prompt. A shared path hands the audio on to a sound server through threads of
// ordinary priority (the server's client library), which a busy machine may keep waiting for a
// good part of a second: its buffer rides that out.
constexpr unsigned kBufferMicroseconds = 100'000;
constexpr unsigned kSharedBufferMicroseconds = 500'000;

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
    unsigned bufferTime =
        mode == AlsaOutputStream::Rate::exact ? kBufferMicroseconds : kSharedBufferMicroseconds;
    unsigned periodTime = bufferTime / 4;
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
    RenderCallback render, void* context, Rate rate, std::shared_ptr<DeviceCalls> calls) {
    auto geometry = configure(pcm.get(), format, layout, rate);
    if (!geometry) return std::unexpected(geometry.error());
    if (!calls) calls = std::make_shared<DeviceCalls>();
    auto core = std::make_shared<Core>(std::move(pcm), format, layout, render, context, *geometry);
    return std::make_unique<AlsaOutputStream>(std::move(core), std::move(calls), *geometry);
}

AlsaOutputStream::AlsaOutputStream(std::shared_ptr<Core> core, std::shared_ptr<DeviceCalls> calls,
                                   Geometry geometry)
    : core_(std::move(core)), calls_(std::move(calls)), geometry_(std::move(geometry)) {}

// The PCM is closed on a helper: a close writes out what a plugin still keeps, and may wait for
// its server. The state goes with it; a device that did not answer is not waited for again.
AlsaOutputStream::~AlsaOutputStream() {
    stop();
    auto close = [core = std::move(core_)]() mutable { core.reset(); };
    if (hung_)
        calls_->runDetached(std::move(close));
    else
        calls_->run(std::move(close), calls_->limits().call);
}

template <typename Work>
auto AlsaOutputStream::ask(const char* step, Work work)
    -> std::optional<decltype(work(std::declval<Core&>()))> {
    using Result = decltype(work(std::declval<Core&>()));
    auto result = std::make_shared<std::optional<Result>>();
    const bool answered =
        calls_->run([core = core_, result, work] { *result = work(*core); }, calls_->limits().call);
    if (!answered || !*result) {
        hang(step);
        return std::nullopt;
    }
    return *result;
}

void AlsaOutputStream::hang(const char* step) {
    if (hung_) return;
    hung_ = true;
    log::get("playback")->warn("output device did not answer a {}: left behind", step);
    core_->failedStep.store(step);
    core_->failedStatus.store(-ETIMEDOUT);
}

std::expected<void, StreamFailure> AlsaOutputStream::launch() {
    core_->stopping.store(false);
    core_->failedStatus.store(0);
    core_->gate.store(Core::open);
    try {
        thread_ = std::thread([core = core_] { core->run(); });
    } catch (const std::system_error& error) {
        core_->gate.store(Core::closed);
        return std::unexpected(StreamFailure{-error.code().value(), "start"});
    }
    return {};
}

bool AlsaOutputStream::endThread() {
    if (!thread_.joinable()) return true;
    core_->closeGate();
    core_->stopping.store(true);
    // Joined on a helper too: a thread blocked in a write to a device that does not answer is
    // left to end on its own (it shares the core), and renders nothing more.
    return calls_->run([thread = std::move(thread_)]() mutable { thread.join(); },
                       calls_->limits().call);
}

std::expected<void, StreamFailure> AlsaOutputStream::start() {
    if (hung_) return std::unexpected(*failure());
    if (thread_.joinable()) return {};
    const auto prepared = ask("start", [](Core& core) {
        if (core.pausedInDevice) {
            // A paused device that is started anew (not resumed) forgets what it held.
            core.pausedInDevice = false;
            snd_pcm_drop(core.pcm.get());
        }
        core.replayFrames = 0;
        core.unheard.store(0);
        return core.prepare();
    });
    if (!prepared) return std::unexpected(*failure());
    if (*prepared < 0) return std::unexpected(StreamFailure{*prepared, "start"});
    return launch();
}

void AlsaOutputStream::stop() {
    if (hung_) return;
    if (!endThread()) {
        hang("stop");
        return;
    }
    ask("stop", [](Core& core) {
        core.drop();
        return true;
    });
}

void AlsaOutputStream::pause() {
    if (hung_ || !thread_.joinable()) return;
    if (!endThread()) {
        hang("pause");
        return;
    }
    ask("pause", [](Core& core) {
        core.hold();
        return true;
    });
}

std::expected<void, StreamFailure> AlsaOutputStream::resume() {
    if (hung_) return std::unexpected(*failure());
    if (thread_.joinable()) return {};
    const auto prepared = ask("resume", [](Core& core) { return core.prepareResume(); });
    if (!prepared) return std::unexpected(*failure());
    if (*prepared < 0) return std::unexpected(StreamFailure{*prepared, "start"});
    return launch();
}

// Nothing here waits for the device: the thread's end, the drop and the close happen on a helper
// that is never waited for.
void AlsaOutputStream::release() {
    core_->closeGate();
    core_->stopping.store(true);
    const bool wasHung = std::exchange(hung_, true);
    calls_->runDetached([core = core_, thread = std::move(thread_), wasHung]() mutable {
        if (thread.joinable()) thread.join();
        if (!wasHung) core->drop();
        core.reset();
    });
}

std::optional<double> AlsaOutputStream::actualSampleRate() const {
    return geometry_.rate;
}

std::optional<StreamFailure> AlsaOutputStream::failure() const {
    const int status = core_->failedStatus.load();
    if (status == 0) return std::nullopt;
    return StreamFailure{status, core_->failedStep.load()};
}

std::int64_t AlsaOutputStream::delayFrames() const {
    return core_->unheard.load();
}

}  // namespace quillet::playback::alsa
