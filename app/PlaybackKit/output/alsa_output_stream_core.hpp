#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/PlaybackKit/output/alsa_output_stream.hpp"

namespace quillet::playback::alsa {

// What the output thread and the helpers that call into the PCM share (only the stream's own
// sources see it): the stream's whole state, kept alive by whichever of them still runs, so that a
// helper left waiting for a device that does not answer never touches freed memory. Its last
// owner closes the PCM.
struct AlsaOutputStream::Core {
    // Polls for room at least this often, so that a stop is seen.
    static constexpr int kWaitMilliseconds = 50;

    Core(std::shared_ptr<snd_pcm_t> handle, const ClientFormat& clientFormat,
         AlsaSampleLayout sampleLayout, RenderCallback callback, void* callbackContext,
         const Geometry& shape);

    void run();
    int writePeriod();
    int writeFrames(const std::byte* bytes, std::size_t frames, std::size_t& done);
    // The frames written that the device has not played yet; none when unreadable.
    std::optional<std::int64_t> readUnplayed() const;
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
    std::chrono::microseconds periodLength;  // the time a period lasts
    std::chrono::microseconds periodTime;    // that, but at most a poll's wait
    std::int64_t deviceDelay =
        0;  // output thread: what the device had not played after the last write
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

}  // namespace quillet::playback::alsa
