#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/PlaybackKit/output/alsa_pcm.hpp"
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"
#include "app/PlaybackKit/output/audio_system.hpp"

namespace quillet::playback::alsa {

// A configured PCM played by a thread of its own: each period the render callback fills the
// client buffer, which is converted to the device layout and written. Buffers are allocated when
// the stream is opened; the thread allocates nothing. `stop` returns only once the thread has
// ended, so no callback runs after it.
class AlsaOutputStream final : public OutputStream {
  public:
    // How the stream's rate is set: exactly the client's (a `hw:` device, nothing converts), or
    // the nearest rate the device path runs without ALSA resampling (a shared path, which may
    // run at the system's own rate; the engine then resamples to it).
    enum class Rate { exact, nearest };

    // Configures `pcm` (shared: in exclusive mode the audio system keeps the same handle open as
    // the device's exclusive hold) for the client format in `layout`.
    static std::expected<std::unique_ptr<AlsaOutputStream>, StreamFailure> open(
        std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format, AlsaSampleLayout layout,
        RenderCallback render, void* context, Rate rate = Rate::exact);

    ~AlsaOutputStream() override;

    std::expected<void, StreamFailure> start() override;
    void stop() override;
    // Holds the device with `snd_pcm_pause` where it can pause; elsewhere the device's buffer is
    // dropped and its unheard frames are written again first on `resume`.
    void pause() override;
    std::expected<void, StreamFailure> resume() override;
    std::optional<double> actualSampleRate() const override;
    std::int64_t delayFrames() const override;
    std::optional<StreamFailure> failure() const override;

    struct Geometry {
        std::size_t periodFrames = 0;
        std::size_t bufferFrames = 0;
        double rate = 0;
        bool canPause = false;
        // The format at the device end of the PCM's chain, as negotiated on opening.
        std::optional<StreamFormat> deviceFormat;
    };
    const std::optional<StreamFormat>& deviceFormat() const { return geometry_.deviceFormat; }
    AlsaOutputStream(std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format,
                     AlsaSampleLayout layout, RenderCallback render, void* context,
                     Geometry geometry);

  private:
    void run();
    std::expected<void, StreamFailure> prepareAndLaunch();
    std::expected<void, StreamFailure> launch();  // starts the output thread
    void endThread();
    // 0, or ALSA's error code once the device takes no more audio.
    int writePeriod();
    int writeFrames(const std::byte* bytes, std::size_t frames, std::size_t& done);
    std::int64_t readDelay() const;  // the device's delay now; 0 when unreadable
    void remember(const std::byte* bytes, std::size_t frames);

    std::shared_ptr<snd_pcm_t> pcm_;
    ClientFormat format_;
    AlsaSampleLayout layout_;
    RenderCallback render_;
    void* context_;
    std::size_t periodFrames_;
    Geometry geometry_;
    std::size_t frameBytes_;
    std::vector<std::uint32_t> client_;
    std::vector<std::byte> device_;
    // The last buffer's worth of written frames (a ring), and the frames to write first when the
    // thread runs again: those a pause had to drop from the device's buffer, then those rendered
    // but not yet written when the thread stopped. The output thread owns them while it runs.
    std::vector<std::byte> history_;
    std::size_t historyEnd_ = 0;
    std::vector<std::byte> replay_;
    std::size_t replayFrames_ = 0;
    std::int64_t deviceDelay_ = 0;  // output thread: the device's delay after the last write
    // Frames rendered but not heard: in the device's buffer, in hand, or kept to replay. Kept by
    // the output thread (ALSA locks a PCM during a write, so other threads never ask the device
    // themselves while it plays), and by the pause while the thread does not run.
    std::atomic<std::int64_t> unheard_{0};
    bool pausedInDevice_ = false;
    std::size_t writtenSincePrepare_ = 0;  // output thread, and while it does not run
    std::atomic<bool> stopping_{false};
    // ALSA's error code of the write that failed for good; 0 while the stream plays or stands.
    std::atomic<int> failedStatus_{0};
    std::thread thread_;
};

}  // namespace quillet::playback::alsa
