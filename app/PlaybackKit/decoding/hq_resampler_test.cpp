// The libsoxr resampler: output length, where a tone's energy lands, the final flush, and the
// choice of a device rate.
#include "app/PlaybackKit/decoding/hq_resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet::playback {
namespace {

// Channels after the first carry the tone inverted, so mixed or swapped channels can be told
// apart.
std::vector<float> sine(double hz, double rate, std::size_t frames, int channels) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        for (int ch = 0; ch < channels; ++ch)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] =
                ch == 0 ? v : -v;
    }
    return out;
}

// Magnitude of one frequency in channel 0 (Goertzel).
double magnitude(const std::vector<float>& samples, int channels, double hz, double rate) {
    // The phase step per frame: 1000 Hz at 48000 Hz is a 48th of a turn.
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0, s2 = 0;
    // Stepping by the channel count reads channel 0 alone.
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels)) {
        const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The result grows with the number of samples, so it is only compared with others from the
    // same buffer.
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2);
}

// `slice` counts samples, not frames, and must be a multiple of the channel count, or process()
// would leave out part of a frame at each cut.
std::vector<float> run_all(HqResampler& resampler, const std::vector<float>& input,
                           std::size_t slice) {
    std::vector<float> out;
    for (std::size_t at = 0; at < input.size(); at += slice) {
        const auto part =
            resampler.process(std::span(input).subspan(at, std::min(slice, input.size() - at)));
        out.insert(out.end(), part.begin(), part.end());
    }
    // Without the final mark pull() returns nothing and the output would come out short.
    resampler.set_final();
    const auto tail = resampler.pull();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(HqResampler, KeepsAToneAtItsFrequencyAndTheLengthInProportion) {
    struct Case {
        double from, to;
        int channels;
    };
    for (const Case c : {Case{44100, 48000, 2}, Case{96000, 44100, 2}, Case{48000, 192000, 1}}) {
        // Two seconds of input: 88200 frames at 44100 Hz should become 96000 at 48000 Hz.
        const std::size_t frames = static_cast<std::size_t>(c.from * 2);
        auto resampler = HqResampler::create(c.from, c.to, c.channels);
        ASSERT_TRUE(resampler) << resampler.error().text;
        // 8198 samples are 4099 stereo frames, so no frame is split and the blocks do not line up
        // with the converter's own slices.
        const auto out = run_all(*resampler, sine(1000, c.from, frames, c.channels), 4096 * 2 + 6);
        const double expected = static_cast<double>(frames) * c.to / c.from;
        EXPECT_NEAR(static_cast<double>(out.size() / static_cast<std::size_t>(c.channels)),
                    expected, 1.0)
            << c.from << " -> " << c.to;
        const double at_tone = magnitude(out, c.channels, 1000, c.to);
        // Each of these fits a whole number of cycles into two seconds, as the tone does, so
        // hardly any of the tone leaks into them. A factor of 1000 is 60 dB.
        for (const double other : {500.0, 900.0, 1100.0, 2000.0, 3000.0}) {
            EXPECT_GT(at_tone, 1000 * magnitude(out, c.channels, other, c.to)) << other << " Hz";
        }
        // The channels stay apart: channel 1 is channel 0 inverted.
        for (std::size_t i = 4000; c.channels == 2 && i + 1 < out.size(); i += 2) {
            // The index counts samples, so the check begins at frame 2000; the loop condition
            // leaves out the mono case.
            ASSERT_NEAR(out[i], -out[i + 1], 1e-5);
        }
    }
}

TEST(HqResampler, TailComesOnceAfterTheFinalMark) {
    auto resampler = HqResampler::create(44100, 48000, 2);
    ASSERT_TRUE(resampler);
    const auto first = resampler->process(sine(1000, 44100, 10, 2));
    EXPECT_TRUE(first.empty()) << "too little input for the filter yet";
    EXPECT_TRUE(resampler->pull().empty()) << "no tail before the final mark";
    resampler->set_final();
    const auto tail = resampler->pull();
    // 10 frames become about 10.88, so a tail of 10 or 11 frames passes.
    EXPECT_NEAR(static_cast<double>(tail.size() / 2), 10 * 48000.0 / 44100, 1.0);
    EXPECT_TRUE(resampler->pull().empty());
}

TEST(HqResampler, RefusesImpossibleRates) {
    // A zero rate is turned down before libsoxr is called.
    const auto failed = HqResampler::create(0, 48000, 2);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.starts_with("libsoxr VHQ failed: "));
}

TEST(OutputRate, PicksTheDeviceRate) {
    struct Case {
        double source;
        std::vector<double> offered;
        double rate;
    };
    // In the second row 88200 is twice the source and 176400 four times, so the nearer one wins
    // although 48000 is closer in hertz. In the third, 96000 / 44100 is about 2.18, no whole
    // multiple, so the lowest higher rate is taken.
    const Case cases[] = {
        {44100, {44100, 48000, 96000}, 44100},
        {44100, {48000, 88200, 96000, 176400}, 88200},
        {44100, {48000, 96000}, 48000},
        {192000, {44100, 88200}, 88200},
        {44100, {}, 44100},
        {96000, {48000, 192000}, 192000},  // equally near: the higher
        {96000, {44100, 88200}, 88200},    // nothing above and no multiple: the highest
    };
    // Exact comparison works because the result is the source or one of the offered values, not a
    // computed rate.
    for (const auto& c : cases)
        EXPECT_EQ(output_rate(c.source, c.offered), c.rate) << c.source;
}

}  // namespace
}  // namespace quillet::playback
