// An ALSA PCM plugin for tests that behaves like a sound card where ALSA's `null` does not: what
// is written waits in the device's buffer (snd_pcm_delay counts it) and is played at a steady
// pace, `speed` times real time; only frames that were played are appended, as raw interleaved
// 32-bit floats, to `file`; snd_pcm_drop loses what the buffer still held; and snd_pcm_pause is
// offered only when `pause` is true (a device without it). While a file exists at the path
// `freeze` names, the device hangs, as a sound server that was stopped: it plays nothing, so its
// buffer stays full and writes take nothing, its poll never fires, so snd_pcm_wait times out, and
// a drop, pause, prepare, close or open does not return until the file is gone again. While a
// file exists at the path `nostart` names, the device fails to start: a stream that filled its
// buffer stays prepared, and its writes take nothing without an error (snd_pcm_writei returns 0).
// With `ahead` (seconds) its snd_pcm_delay is an estimate that runs that far ahead of what it
// played, as a sound server's may, while its position (and so snd_pcm_avail) stays true.
// A private ALSA configuration loads it:
//
//   pcm_type.quillet_delay { lib "<path of this module>" }
//   pcm.sink { type quillet_delay; file "<capture>"; speed 2; pause false; freeze "<path>"
//              nostart "<path>"; ahead 0.4 }
//
// ALSA calls the callbacks with the PCM's lock held, so the state needs no lock of its own.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const itimerspec kEvery2ms{{0, 2'000'000}, {0, 2'000'000}};

struct DelaySink {
    snd_pcm_ioplug_t io{};
    int capture = -1;
    int ticker = -1;  // wakes a writer that waits for room, every 2 ms
    bool tickerStopped = false;
    double speed = 1;
    std::deque<float> held;  // the device's buffer: written, not played yet
    snd_pcm_uframes_t played = 0;
    bool running = false;
    Clock::time_point last;
    double due = 0;  // frames the pace owes since `last`
    std::string freezeFile;
    std::string noStartFile;
    double ahead = 0;  // seconds the reported delay runs ahead of what was played

    ~DelaySink() {
        if (capture >= 0) ::close(capture);
        if (ticker >= 0) ::close(ticker);
    }
};

DelaySink* sinkOf(snd_pcm_ioplug_t* io) {
    return static_cast<DelaySink*>(io->private_data);
}

bool exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool frozen(DelaySink* sink) {
    return exists(sink->freezeFile);
}

// As a call into a sound server that was stopped: it returns once the server runs again.
void waitWhileFrozen(const std::string& freezeFile) {
    while (exists(freezeFile))
        ::usleep(5000);
}

// Plays what the pace allows since the last look, never more than was written: an empty buffer
// waits for the writer instead of running ahead.
void advance(DelaySink* sink) {
    if (frozen(sink)) return;
    if (sink->tickerStopped) {
        sink->tickerStopped = false;
        timerfd_settime(sink->ticker, 0, &kEvery2ms, nullptr);
    }
    if (!sink->running) return;
    const auto now = Clock::now();
    sink->due +=
        std::chrono::duration<double>(now - sink->last).count() * sink->io.rate * sink->speed;
    sink->last = now;
    const std::size_t channels = sink->io.channels;
    std::size_t frames =
        std::min(static_cast<std::size_t>(sink->due), sink->held.size() / channels);
    // The position is reported within the buffer: a whole buffer at once would read as none.
    frames = std::min<std::size_t>(frames, sink->io.buffer_size - 1);
    if (frames == 0) {
        if (sink->held.empty()) sink->due = 0;
        return;
    }
    sink->due -= static_cast<double>(frames);
    const auto end = sink->held.begin() + static_cast<std::ptrdiff_t>(frames * channels);
    const std::vector<float> chunk(sink->held.begin(), end);
    sink->held.erase(sink->held.begin(), end);
    if (::write(sink->capture, chunk.data(), chunk.size() * sizeof(float)) < 0) {
        // A capture that cannot be written fails the test's comparison; nothing to do here.
    }
    sink->played += frames;
}

int start(snd_pcm_ioplug_t* io) {
    DelaySink* sink = sinkOf(io);
    if (exists(sink->noStartFile)) return -EAGAIN;  // not ready, never
    sink->running = true;
    sink->last = Clock::now();
    sink->due = 0;
    return 0;
}

int stop(snd_pcm_ioplug_t* io) {
    DelaySink* sink = sinkOf(io);
    waitWhileFrozen(sink->freezeFile);
    sink->running = false;
    sink->held.clear();  // dropped: what the device held is lost
    return 0;
}

int pause(snd_pcm_ioplug_t* io, int enable) {
    DelaySink* sink = sinkOf(io);
    waitWhileFrozen(sink->freezeFile);
    if (enable) {
        advance(sink);
        sink->running = false;
    } else {
        sink->running = true;
        sink->last = Clock::now();
    }
    return 0;
}

int prepare(snd_pcm_ioplug_t* io) {
    DelaySink* sink = sinkOf(io);
    waitWhileFrozen(sink->freezeFile);
    sink->held.clear();
    sink->played = 0;
    sink->running = false;
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
    DelaySink* sink = sinkOf(io);
    advance(sink);
    return static_cast<snd_pcm_sframes_t>(sink->played % io->buffer_size);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    DelaySink* sink = sinkOf(io);
    const auto* base =
        static_cast<const float*>(areas[0].addr) + areas[0].first / 32 + offset * io->channels;
    sink->held.insert(sink->held.end(), base, base + size * io->channels);
    return static_cast<snd_pcm_sframes_t>(size);
}

int delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delayp) {
    DelaySink* sink = sinkOf(io);
    advance(sink);
    const auto held = static_cast<snd_pcm_sframes_t>(sink->held.size() / io->channels);
    const auto ahead = static_cast<snd_pcm_sframes_t>(sink->ahead * io->rate);
    *delayp = std::max<snd_pcm_sframes_t>(0, held - ahead);
    return 0;
}

int pollRevents(snd_pcm_ioplug_t* io, pollfd*, unsigned int, unsigned short* revents) {
    DelaySink* sink = sinkOf(io);
    std::uint64_t ticks = 0;
    if (::read(sink->ticker, &ticks, sizeof ticks) < 0) {
        // Not due yet: the writer looks again.
    }
    if (frozen(sink)) {
        // Not ready while frozen: the ticker stops, so that a wait runs to its time-out.
        const itimerspec never{};
        timerfd_settime(sink->ticker, 0, &never, nullptr);
        sink->tickerStopped = true;
        *revents = 0;
        return 0;
    }
    *revents = POLLOUT;
    return 0;
}

int closeSink(snd_pcm_ioplug_t* io) {
    waitWhileFrozen(sinkOf(io)->freezeFile);
    delete sinkOf(io);
    return 0;
}

snd_pcm_ioplug_callback_t callbacks(bool pauses, bool estimates) {
    snd_pcm_ioplug_callback_t table{};
    table.start = start;
    table.stop = stop;
    table.pointer = pointer;
    table.transfer = transfer;
    table.close = closeSink;
    table.prepare = prepare;
    if (pauses) table.pause = pause;     // ALSA offers snd_pcm_pause exactly when it is set
    if (estimates) table.delay = delay;  // otherwise ALSA counts the buffer's fill
    table.poll_revents = pollRevents;
    return table;
}

// By [pauses][estimates].
const snd_pcm_ioplug_callback_t kCallbacks[2][2] = {
    {callbacks(false, false), callbacks(false, true)},
    {callbacks(true, false), callbacks(true, true)},
};

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(quillet_delay) {
    (void)root;
    std::string file;
    std::string freezeFile;
    std::string noStartFile;
    bool canPause = true;
    double speed = 1;
    double ahead = 0;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) continue;
        const std::string key = id;
        if (key == "comment" || key == "type" || key == "hint") continue;
        if (key == "file" || key == "freeze" || key == "nostart") {
            const char* value = nullptr;
            if (snd_config_get_string(entry, &value) < 0) return -EINVAL;
            (key == "file" ? file : key == "freeze" ? freezeFile : noStartFile) = value;
        } else if (key == "pause") {
            canPause = snd_config_get_bool(entry) > 0;
        } else if (key == "speed") {
            if (snd_config_get_ireal(entry, &speed) < 0 || speed <= 0) return -EINVAL;
        } else if (key == "ahead") {
            if (snd_config_get_ireal(entry, &ahead) < 0 || ahead < 0) return -EINVAL;
        } else {
            return -EINVAL;
        }
    }
    waitWhileFrozen(freezeFile);
    auto* sink = new DelaySink;
    sink->speed = speed;
    sink->freezeFile = freezeFile;
    sink->noStartFile = noStartFile;
    sink->ahead = ahead;
    sink->capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    sink->ticker = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (sink->capture < 0 || sink->ticker < 0 ||
        timerfd_settime(sink->ticker, 0, &kEvery2ms, nullptr) < 0) {
        delete sink;
        return -EIO;
    }
    sink->io.version = SND_PCM_IOPLUG_VERSION;
    sink->io.name = "Quillet delay sink";
    sink->io.poll_fd = sink->ticker;
    sink->io.poll_events = POLLIN;
    sink->io.callback = &kCallbacks[canPause ? 1 : 0][ahead > 0 ? 1 : 0];
    sink->io.private_data = sink;
    if (const int status = snd_pcm_ioplug_create(&sink->io, name, stream, mode); status < 0) {
        delete sink;
        return status;
    }
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned format[] = {SND_PCM_FORMAT_FLOAT_LE};
    snd_pcm_ioplug_set_param_list(&sink->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    snd_pcm_ioplug_set_param_list(&sink->io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 1 << 20);
    snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    *pcmp = sink->io.pcm;
    return 0;
}
SND_PCM_PLUGIN_SYMBOL(quillet_delay);
