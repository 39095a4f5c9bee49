#include "app/PlaybackKit/output/alsa_output_stream_core.hpp"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/log/log.hpp"

namespace quillet::playback::alsa {

AlsaOutputStream::Core::Core(std::shared_ptr<snd_pcm_t> handle, const ClientFormat& clientFormat,
                             AlsaSampleLayout sampleLayout, RenderCallback callback,
                             void* callbackContext, const Geometry& shape)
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
      periodLength(static_cast<std::int64_t>(1e6 * static_cast<double>(periodFrames) /
                                             std::max(geometry.rate, 1.0))),
      periodTime(std::min<std::chrono::microseconds>(std::chrono::milliseconds(kWaitMilliseconds),
                                                     periodLength)) {}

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

// A sound card's delay counts its buffer's fill and what waits beyond it. A sound server's is an
// estimate: its client library interpolates the server's clock between timing reports, and on a
// busy machine it can run ahead of what was really played. What the server has not asked back for,
// the fill of the buffer, it has certainly not played: the larger of the two is never less than
// what is still to be heard.
std::optional<std::int64_t> AlsaOutputStream::Core::readUnplayed() const {
    snd_pcm_sframes_t avail = 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_avail_delay(pcm.get(), &avail, &delay) < 0) return std::nullopt;
    const auto fill = static_cast<std::int64_t>(geometry.bufferFrames) - avail;
    return std::max<std::int64_t>({delay, fill, 0});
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
        unheard.store(readUnplayed().value_or(0) + static_cast<std::int64_t>(replayFrames));
        return;
    }
    if (state == SND_PCM_STATE_PREPARED) {
        // Written but never started (below the start threshold): it stays in the device.
        unheard.store(readUnplayed().value_or(0) + static_cast<std::int64_t>(replayFrames));
        return;
    }
    // No pause here: the device's buffer is dropped, so the frames it has not played yet are
    // written again first, ahead of those the thread had in hand. Their count is the device's own
    // delay, not the bound of `readUnplayed`: a frame too many here is a frame heard twice (the
    // fill can exceed a sound card's delay by a frame).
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
            if (const auto unplayed = readUnplayed()) deviceDelay = *unplayed;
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
    const bool audible = render(context, client.data(), periodFrames);
    leaveRender();
    if (!audible && writtenSincePrepare == 0) {
        // Held back before anything was written: the device is not started on silence (its start
        // threshold would be reached by it), but once the audio comes, with that. The period is
        // let pass as the device would have taken it, since the hold counts its time in frames.
        unheard.fetch_sub(static_cast<std::int64_t>(periodFrames));
        const auto until = std::chrono::steady_clock::now() + periodLength;
        for (auto now = std::chrono::steady_clock::now(); now < until && !stopping.load();
             now = std::chrono::steady_clock::now())
            std::this_thread::sleep_for(
                std::min<std::chrono::nanoseconds>(periodTime, until - now));
        return 0;
    }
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

}  // namespace quillet::playback::alsa
