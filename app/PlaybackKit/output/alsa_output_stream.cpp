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

// What the output thread and the helpers that call into the PCM share: the stream's whole state,
// kept alive by whichever of them still runs, so that a helper left waiting for a device that does
// not answer never touches freed memory. Its last owner closes the PCM.
struct AlsaOutputStream::Core {
    Core(std::shared_ptr<snd_pcm_t> handle, const ClientFormat& clientFormat,
         AlsaSampleLayout sampleLayout, RenderCallback callback, void* callbackContext,
         const Geometry& shape)
        : pcm(std::move(handle)),
          format(clientFormat),
          layout(sampleLayout),
          render(callback),
          context(callbackContext),
          geometry(shape),
          periodFrames(geometry.periodFrames),
          frameBytes(bytesPerSample(layout) * static_cast<std::size_t>(format.channels)),
          client(periodFrames * static_cast<std::size_t>(format.channels)),
          device(client.size() * bytesPerSample(layout)),
          history(geometry.bufferFrames * frameBytes),
          replay(2 * (geometry.bufferFrames + periodFrames) * frameBytes),
          periodTime(std::min<std::chrono::microseconds>(
              std::chrono::milliseconds(kWaitMilliseconds),
              std::chrono::microseconds(static_cast<std::int64_t>(
                  1e6 * static_cast<double>(periodFrames) / std::max(geometry.rate, 1.0))))) {}

    void run();
    int writePeriod();
    int writeFrames(const std::byte* bytes, std::size_t frames, std::size_t& done);
    std::int64_t readDelay() const;  // the device's delay now; 0 when unreadable
    void remember(const std::byte* bytes, std::size_t frames);
    int prepare();
    void drop();
    void hold();          // the pause, once the thread has ended
    int prepareResume();  // 0, or 1 when the thread only has to run again; else ALSA's error code
    // The render gate: the thread renders only while it is open, and closing it waits for a render
    // in progress (which never blocks), so that none begins or runs once it is closed.
    bool enterRender();
    void leaveRender();
    void closeGate();

    std::shared_ptr<snd_pcm_t> pcm;
    ClientFormat format;
    AlsaSampleLayout layout;
    RenderCallback render;
    void* context;
    Geometry geometry;
    std::size_t periodFrames;
    std::size_t frameBytes;
    std::vector<std::uint32_t> client;
    std::vector<std::byte> device;
    // The last buffer's worth of written frames (a ring), and the frames to write first when the
    // thread runs again: those a pause had to drop from the device's buffer, then those rendered
    // but not yet written when the thread stopped. The output thread owns them while it runs.
    std::vector<std::byte> history;
    std::size_t historyEnd = 0;
    std::vector<std::byte> replay;
    std::size_t replayFrames = 0;
    std::chrono::microseconds periodTime;  // at most a poll's wait
    std::int64_t deviceDelay = 0;          // output thread: the device's delay after the last write
    // Frames rendered but not heard: in the device's buffer, in hand, or kept to replay. Kept by
    // the output thread (ALSA locks a PCM during a write, so other threads never ask the device
    // themselves while it plays), and by the pause while the thread does not run.
    std::atomic<std::int64_t> unheard{0};
    bool pausedInDevice = false;
    std::size_t writtenSincePrepare = 0;  // output thread, and while it does not run
    std::atomic<bool> stopping{false};
    enum Gate : int { open, rendering, closed };
    std::atomic<int> gate{closed};
    // ALSA's error code of the call that failed for good, and its step; 0 while the stream plays
    // or stands.
    std::atomic<int> failedStatus{0};
    std::atomic<const char*> failedStep{"write"};
};

bool AlsaOutputStream::Core::enterRender() {
    int expected = open;
    return gate.compare_exchange_strong(expected, rendering);
}

void AlsaOutputStream::Core::leaveRender() {
    gate.store(open);
}

void AlsaOutputStream::Core::closeGate() {
    while (true) {
        int expected = open;
        if (gate.compare_exchange_weak(expected, closed) || expected == closed) return;
        std::this_thread::yield();  // a render in progress: it ends without waiting on anything
    }
}

int AlsaOutputStream::Core::prepare() {
    const int status = snd_pcm_prepare(pcm.get());
    writtenSincePrepare = 0;
    deviceDelay = 0;
    return status;
}

void AlsaOutputStream::Core::drop() {
    replayFrames = 0;
    pausedInDevice = false;
    snd_pcm_drop(pcm.get());
    unheard.store(0);
}

std::int64_t AlsaOutputStream::Core::readDelay() const {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm.get(), &delay) < 0) return 0;
    return std::max<std::int64_t>(delay, 0);
}

void AlsaOutputStream::Core::hold() {
    // `replay` now holds what the thread had rendered but not written when it stopped: it is
    // written first on resume, whichever way the device is held.
    const snd_pcm_state_t state = snd_pcm_state(pcm.get());
    if (geometry.canPause && state == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm.get(), 1) == 0) {
        pausedInDevice = true;
        unheard.store(readDelay() + static_cast<std::int64_t>(replayFrames));
        return;
    }
    if (state == SND_PCM_STATE_PREPARED) {
        // Written but never started (below the start threshold): it stays in the device.
        unheard.store(readDelay() + static_cast<std::int64_t>(replayFrames));
        return;
    }
    // No pause here: the device's buffer is dropped, so the frames it has not played yet are
    // written again first, ahead of those the thread had in hand.
    const std::size_t ringFrames = history.size() / frameBytes;
    const std::size_t room = replay.size() / frameBytes - replayFrames;
    const auto unplayed =
        static_cast<std::size_t>(state == SND_PCM_STATE_RUNNING ? readDelay() : 0);
    const std::size_t count = std::min({unplayed, ringFrames, room});
    std::memmove(replay.data() + count * frameBytes, replay.data(), replayFrames * frameBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t frame = (historyEnd + ringFrames - count + i) % ringFrames;
        std::memcpy(replay.data() + i * frameBytes, history.data() + frame * frameBytes,
                    frameBytes);
    }
    replayFrames += count;
    snd_pcm_drop(pcm.get());
    unheard.store(static_cast<std::int64_t>(replayFrames));
}

int AlsaOutputStream::Core::prepareResume() {
    if (pausedInDevice) {
        pausedInDevice = false;
        if (snd_pcm_pause(pcm.get(), 0) == 0) return 1;
        snd_pcm_drop(pcm.get());
    }
    // Prepared but never started: what it holds is still there.
    if (snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED) return 1;
    return prepare();
}

void AlsaOutputStream::Core::remember(const std::byte* bytes, std::size_t frames) {
    const std::size_t ringFrames = history.size() / frameBytes;
    if (ringFrames == 0) return;
    if (frames > ringFrames) {
        bytes += (frames - ringFrames) * frameBytes;
        frames = ringFrames;
    }
    const std::size_t first = std::min(frames, ringFrames - historyEnd);
    std::memcpy(history.data() + historyEnd * frameBytes, bytes, first * frameBytes);
    std::memcpy(history.data(), bytes + first * frameBytes, (frames - first) * frameBytes);
    historyEnd = (historyEnd + frames) % ringFrames;
}

// Writes the frames whole unless stopped, counting in `done` those the device took; ALSA's error
// code when the device takes no more. After each write the unheard count is what the device
// holds plus what is still in hand. A device with no room is waited for (at most a poll's time,
// so that a stop is seen), whether it says so (-EAGAIN) or takes nothing without a word.
int AlsaOutputStream::Core::writeFrames(const std::byte* bytes, std::size_t frames,
                                        std::size_t& done) {
    done = 0;
    while (done < frames && !stopping.load()) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm.get(), bytes + done * frameBytes, frames - done);
        if (written > 0) {
            remember(bytes + done * frameBytes, static_cast<std::size_t>(written));
            done += static_cast<std::size_t>(written);
            writtenSincePrepare += static_cast<std::size_t>(written);
            // A device that takes every write at once (ALSA's null) never reaches the start
            // threshold by itself; a whole buffer written starts it.
            if (writtenSincePrepare >= geometry.bufferFrames &&
                snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pcm.get());
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm.get(), &delay) == 0)
                deviceDelay = std::max<std::int64_t>(delay, 0);
            unheard.store(deviceDelay + static_cast<std::int64_t>(frames - done));
        } else if (written == -EAGAIN) {
            snd_pcm_wait(pcm.get(), kWaitMilliseconds);
        } else if (written == 0) {
            // The device claims room (so its poll would not wait) but took nothing: waited for a
            // period's time instead of asking again at once.
            std::this_thread::sleep_for(periodTime);
        } else if (const int recovered = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1);
                   recovered < 0) {
            return recovered;  // -ENODEV, -EIO and the like: unplugged, or its server went away
        }
    }
    return 0;
}

// One period: render, convert, write it all. Stopped part way, the rest of the period is kept
// to be written first when the thread runs again. Nothing is rendered once the gate is closed.
int AlsaOutputStream::Core::writePeriod() {
    if (!enterRender()) return 0;
    // Counted as unheard before the render counts it as played, so that no reader ever takes
    // these frames for heard while they are still in hand.
    unheard.fetch_add(static_cast<std::int64_t>(periodFrames));
    render(context, client.data(), periodFrames);
    leaveRender();
    if (format.integer32) {
        convertSamples(reinterpret_cast<const std::int32_t*>(client.data()), device.data(),
                       client.size(), layout);
    } else {
        convertSamples(reinterpret_cast<const float*>(client.data()), device.data(), client.size(),
                       layout);
    }
    std::size_t done = 0;
    const int status = writeFrames(device.data(), periodFrames, done);
    if (status == 0 && done < periodFrames) {
        std::memcpy(replay.data(), device.data() + done * frameBytes,
                    (periodFrames - done) * frameBytes);
        replayFrames = periodFrames - done;
    }
    return status;
}

void AlsaOutputStream::Core::run() {
    pthread_setname_np(pthread_self(), "quillet.output");
    // A sink whose reader went away fails the write, and so this stream.
    const PipeSignalGuard held;
    // Real-time priority where the system grants it; plain scheduling otherwise.
    sched_param priority{};
    priority.sched_priority = 70;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    int status = 0;
    if (replayFrames > 0) {
        std::size_t done = 0;
        status = writeFrames(replay.data(), replayFrames, done);
        std::memmove(replay.data(), replay.data() + done * frameBytes,
                     (replayFrames - done) * frameBytes);
        replayFrames -= done;
    }
    while (status == 0 && !stopping.load() && gate.load() != closed)
        status = writePeriod();
    if (status != 0) {
        log::get("playback")->warn("output device stopped answering: {}", errorText(status));
        failedStep.store("write");
        failedStatus.store(status);
    }
}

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
