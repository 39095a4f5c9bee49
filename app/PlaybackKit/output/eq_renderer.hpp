#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/PlaybackKit/output/biquad.hpp"

namespace quillet::playback {

struct EQSettings;

// The real-time side of the equaliser: filters, dithers and clips the samples of one render call.
//
// `set` runs on the control side; `process` and `processInt32` run on the render thread. A new
// chain reaches the render thread through a triple buffer of preallocated slots swapped with one
// atomic exchange, so the render side never takes a lock and never allocates, even when it picks
// up a new chain or the channel count changes. Taking over a chain clears the filter memory.
class EQRenderer {
  public:
    // Filter memory is kept for this many channels; the channels of a wider stream pass through
    // the filters untouched (dither and gain still apply).
    static constexpr int kMaxChannels = 32;
    static constexpr int kDefaultDitherBits = 24;

    EQRenderer() = default;
    EQRenderer(const EQRenderer&) = delete;
    EQRenderer& operator=(const EQRenderer&) = delete;

    // Control side: builds the chain of an active setting at the rate, with the headroom cut, or
    // hands over "no equaliser" when the setting is absent or not active.
    void set(const std::optional<EQSettings>& settings, double sampleRate);

    // Word length the dither is sized for; written by the control side at any time.
    void setDitherBits(int bits) { ditherBits_.store(bits, std::memory_order_relaxed); }
    int ditherBits() const { return ditherBits_.load(std::memory_order_relaxed); }

    // Render side, float samples in place. With no chain and no dither asked for, the samples are
    // not touched at all.
    void process(float* samples, std::size_t count, int channels, bool applyDither);

    // Render side, left-justified 32-bit integer samples in place, scaled by `gain`. With no
    // chain and a gain of exactly 1 the samples are not touched; otherwise they are always
    // dithered.
    void processInt32(std::int32_t* samples, std::size_t count, int channels, double gain);

  private:
    struct Slot {
        bool present = false;
        EQChain chain{};
    };
    using SectionState = std::array<double, 2>;

    void takeOver(int channels);
    double filter(double x, int channel);
    double triangularNoise();

    // Triple buffer: the producer owns `back_`, the consumer `front_`, and `middle_` holds the
    // third index plus a fresh flag.
    static constexpr std::uint8_t kFresh = 4;
    std::array<Slot, 3> slots_{};
    std::mutex producer_;  // serialises `set` callers only; the render side never touches it
    std::uint8_t back_ = 0;
    std::atomic<std::uint8_t> middle_{1};
    std::uint8_t front_ = 2;

    bool hasChain_ = false;
    EQChain chain_{};
    std::array<std::array<SectionState, 3>, kMaxChannels> state_{};
    int channels_ = 0;
    std::uint64_t rng_ = 0x9e3779b97f4a7c15ULL;
    std::atomic<int> ditherBits_{kDefaultDitherBits};
};

}  // namespace quillet::playback
