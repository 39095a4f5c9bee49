#pragma once

#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "app/PlaybackKit/decoding/decoder_error.hpp"

// A streaming sample-rate converter (libsoxr at its very high quality) for interleaved 32-bit
// float samples, used by one feeder thread for one track.
namespace quillet::playback {

class HqResampler {
  public:
    // Fails with a converter error ("libsoxr VHQ failed: ...").
    static std::expected<HqResampler, DecoderError> create(double from_rate, double to_rate,
                                                           int channels);

    HqResampler(HqResampler&&) noexcept;
    HqResampler& operator=(HqResampler&&) noexcept;
    ~HqResampler();

    // Converts interleaved samples; returns the output available so far (possibly none: the
    // converter holds back what its filter still needs).
    std::vector<float> process(std::span<const float> samples);
    // No more input will come; the next pull() returns the converter's tail.
    void set_final();
    // What the converter can still produce; after set_final() its tail, once.
    std::vector<float> pull();

    double from_rate() const;
    double to_rate() const;
    int channels() const;

    // Output is produced in slices of at most this many frames per converter call.
    static constexpr std::size_t kSliceFrames = 8192;

    struct State;

  private:
    explicit HqResampler(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The rate to run a device at for a source rate, from the rates it offers: the source rate when
// offered (or when nothing is offered), else the nearest whole multiple or divisor (the higher of
// two equally near), else the lowest higher rate, else the highest rate.
double output_rate(double source, std::span<const double> available);

}  // namespace quillet::playback
