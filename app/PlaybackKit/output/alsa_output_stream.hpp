#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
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
    // Configures `pcm` (shared: in exclusive mode the audio system keeps the same handle open as
    // the device's exclusive hold) for the client format in `layout`.
    static std::expected<std::unique_ptr<AlsaOutputStream>, StreamFailure> open(
        std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format, AlsaSampleLayout layout,
        RenderCallback render, void* context);

    ~AlsaOutputStream() override;

    std::expected<void, StreamFailure> start() override;
    void stop() override;

    AlsaOutputStream(std::shared_ptr<snd_pcm_t> pcm, const ClientFormat& format,
                     AlsaSampleLayout layout, RenderCallback render, void* context,
                     std::size_t periodFrames);

  private:
    void run();
    bool writePeriod();

    std::shared_ptr<snd_pcm_t> pcm_;
    ClientFormat format_;
    AlsaSampleLayout layout_;
    RenderCallback render_;
    void* context_;
    std::size_t periodFrames_;
    std::vector<std::uint32_t> client_;
    std::vector<std::byte> device_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quillet::playback::alsa
