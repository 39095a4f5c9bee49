#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/PlaybackKit/output/alsa_pcm.hpp"
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"
#include "app/PlaybackKit/output/audio_system.hpp"
#include "app/PlaybackKit/output/device_calls.hpp"

namespace quillet::playback::alsa {

// A configured PCM played by a thread of its own: each period the render callback fills the
// client buffer, which is converted to the device layout and written. Buffers are allocated when
// the stream is opened; the thread allocates nothing.
//
// A device may stop answering (a sound server stopped or hung, a pipe whose reader stopped): every
// call into the PCM other than the thread's own writes runs through `DeviceCalls`, and one that
// does not return in time leaves the stream failed ("hung", -ETIMEDOUT with the step) without
// waiting any longer; the stream then never calls the device again, and its state and PCM stay
// with the helper that waits, freed if the device ever answers. `stop` and `pause` return with no
// render callback running and none to come, whether the device answered or not.
class AlsaOutputStream final : public OutputStream {
  public:
    // How the stream's rate is set: exactly the client's (a `hw:` device, nothing converts), or
    // the nearest rate the device path runs without ALSA resampling (a shared path, which may
    // run at the system's own rate; the engine then resamples to it).
    enum class Rate { exact, nearest };

    struct Geometry {
        std::size_t periodFrames = 0;
        std::size_t bufferFrames = 0;
        double rate = 0;
        bool canPause = false;
        // The format at the device end of the PCM's chain, as negotiated on opening.
        std::optional<StreamFormat> deviceFormat;
    };

    // Configures `pcm` (shared: in exclusive mode the audio system keeps the same handle open as
    // the device's exclusive hold) for the client format in `layout`. Calls the device on the
    // caller's thread: the audio system opens streams on a helper of `calls`, whose limits the
    // stream's own calls then keep (default limits when none is given).
    static std::expected<std::unique_ptr<AlsaOutputStream>, StreamFailure> open(
        std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format, AlsaSampleLayout layout,
        RenderCallback render, void* context, Rate rate = Rate::exact,
        std::shared_ptr<DeviceCalls> calls = nullptr);

    ~AlsaOutputStream() override;

    std::expected<void, StreamFailure> start() override;
    void stop() override;
    // Holds the device with `snd_pcm_pause` where it can pause; elsewhere the device's buffer is
    // dropped and its unheard frames are written again first on `resume`.
    void pause() override;
    std::expected<void, StreamFailure> resume() override;
    void release() override;
    std::optional<double> actualSampleRate() const override;
    std::int64_t delayFrames() const override;
    std::optional<StreamFailure> failure() const override;

    const std::optional<StreamFormat>& deviceFormat() const { return geometry_.deviceFormat; }

    struct Core;
    AlsaOutputStream(std::shared_ptr<Core> core, std::shared_ptr<DeviceCalls> calls,
                     Geometry geometry);

  private:
    // Runs `work` on the core through a helper; none when the device did not answer in time,
    // which leaves the stream hung at `step`.
    template <typename Work>
    auto ask(const char* step, Work work) -> std::optional<decltype(work(std::declval<Core&>()))>;
    void hang(const char* step);
    std::expected<void, StreamFailure> launch();  // starts the output thread
    // Ends the output thread: no render callback runs once it returns. False when the thread did
    // not end in time (blocked in a write): it is left to end on its own.
    bool endThread();

    std::shared_ptr<Core> core_;
    std::shared_ptr<DeviceCalls> calls_;
    Geometry geometry_;
    std::thread thread_;
    bool hung_ = false;  // no further call into the device
};

}  // namespace quillet::playback::alsa
