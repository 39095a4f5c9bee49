#include "app/PlaybackKit/output/alsa_output_stream.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <cerrno>
#include <utility>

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

// Sets access, layout, channels and the exact rate (no resampling inside ALSA), a 100 ms buffer
// in periods of about a quarter of it. Returns the period in frames, or ALSA's error.
std::expected<snd_pcm_uframes_t, StreamFailure> configure(snd_pcm_t* pcm,
                                                          const ClientFormat& format,
                                                          AlsaSampleLayout layout) {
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
    if (status >= 0) status = snd_pcm_hw_params_set_rate(pcm, raw, rate, 0);
    if (status >= 0) status = snd_pcm_hw_params_set_buffer_time_near(pcm, raw, &bufferTime, &dir);
    if (status >= 0) status = snd_pcm_hw_params_set_period_time_near(pcm, raw, &periodTime, &dir);
    if (status >= 0) status = snd_pcm_hw_params(pcm, raw);
    if (status < 0) return std::unexpected(StreamFailure{status, "format"});

    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size(raw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(raw, &buffer);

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
    return period;
}

}  // namespace

std::expected<std::unique_ptr<AlsaOutputStream>, StreamFailure> AlsaOutputStream::open(
    std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format, AlsaSampleLayout layout,
    RenderCallback render, void* context) {
    auto period = configure(pcm.get(), format, layout);
    if (!period) return std::unexpected(period.error());
    return std::make_unique<AlsaOutputStream>(std::move(pcm), format, layout, render, context,
                                              static_cast<std::size_t>(*period));
}

AlsaOutputStream::AlsaOutputStream(std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format,
                                   AlsaSampleLayout layout, RenderCallback render, void* context,
                                   std::size_t periodFrames)
    : pcm_(std::move(pcm)),
      format_(format),
      layout_(layout),
      render_(render),
      context_(context),
      periodFrames_(periodFrames),
      client_(periodFrames * static_cast<std::size_t>(format.channels)),
      device_(client_.size() * bytesPerSample(layout)) {}

AlsaOutputStream::~AlsaOutputStream() {
    stop();
}

std::expected<void, StreamFailure> AlsaOutputStream::start() {
    if (thread_.joinable()) return {};
    if (int status = snd_pcm_prepare(pcm_.get()); status < 0) {
        return std::unexpected(StreamFailure{status, "start"});
    }
    stopping_.store(false);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(StreamFailure{-error.code().value(), "start"});
    }
    return {};
}

void AlsaOutputStream::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    thread_.join();
    snd_pcm_drop(pcm_.get());
}

// One period: render, convert, write it all. False when the device is gone.
bool AlsaOutputStream::writePeriod() {
    render_(context_, client_.data(), periodFrames_);
    if (format_.integer32) {
        convertSamples(reinterpret_cast<const std::int32_t*>(client_.data()), device_.data(),
                       client_.size(), layout_);
    } else {
        convertSamples(reinterpret_cast<const float*>(client_.data()), device_.data(),
                       client_.size(), layout_);
    }
    const std::size_t frameBytes =
        bytesPerSample(layout_) * static_cast<std::size_t>(format_.channels);
    std::size_t done = 0;
    while (done < periodFrames_ && !stopping_.load()) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm_.get(), device_.data() + done * frameBytes, periodFrames_ - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == -EAGAIN) {
            snd_pcm_wait(pcm_.get(), kWaitMilliseconds);
        } else if (snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0) {
            return false;  // -ENODEV and the like: unplugged
        }
    }
    return true;
}

void AlsaOutputStream::run() {
    pthread_setname_np(pthread_self(), "quillet.output");
    // Real-time priority where the system grants it; plain scheduling otherwise.
    sched_param priority{};
    priority.sched_priority = 70;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    while (!stopping_.load()) {
        if (!writePeriod()) {
            log::get("playback")->warn("output device stopped answering; playback halted");
            return;
        }
    }
}

}  // namespace quillet::playback::alsa
