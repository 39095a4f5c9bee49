/*
 * Computes the equaliser's filter coefficients and measures the gain they produce. Each section
 * derives its shared terms from shape, fills in its own formula and is divided through by a0. A
 * chain is built first and then given its headroom cut, which sweeps the finished chain and lowers
 * its first section if the peak is above unity.
 */
#include "app/PlaybackKit/output/biquad.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "app/PlaybackKit/output/eq_settings.hpp"

namespace quillet::playback {

namespace {

struct Shape {
    double w0;
    double c;
    double a;  // A of the cookbook
    double alpha;
};

// The cap keeps w0 at or below 0.9π, so its sine stays positive and the filter stays below
// Nyquist: 10000 Hz at a rate of 8000 becomes 3600 Hz. Dividing by 40 makes a the square root of
// the linear gain, so 12 dB gives about 1.995 and a squared about 3.98.
Shape shape(double hz, double db, double rate, double alphaDivisor) {
    const double f0 = std::min(hz, 0.45 * rate);
    const double w0 = 2.0 * std::numbers::pi * f0 / rate;
    return {w0, std::cos(w0), std::pow(10.0, db / 40.0), std::sin(w0) / alphaDivisor};
}

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Shelf slope S = 1 gives alpha = sin(w0)/2 · √2.
constexpr double kShelfAlphaDivisor = 2.0 / std::numbers::sqrt2;
// Q = 0.7 gives alpha = sin(w0)/1.4.
constexpr double kPeakAlphaDivisor = 1.4;

}  // namespace

Biquad Biquad::lowShelf(double hz, double db, double rate) {
    const auto [w0, c, a, alpha] = shape(hz, db, rate, kShelfAlphaDivisor);
    const double r = 2.0 * std::sqrt(a) * alpha;
    // Gain is a squared at 0 Hz and 1 at Nyquist. At 0 dB a is 1, numerator and denominator
    // coincide and the section passes audio unchanged.
    return normalised(a * ((a + 1) - (a - 1) * c + r), 2 * a * ((a - 1) - (a + 1) * c),
                      a * ((a + 1) - (a - 1) * c - r), (a + 1) + (a - 1) * c + r,
                      -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - r);
}

Biquad Biquad::highShelf(double hz, double db, double rate) {
    const auto [w0, c, a, alpha] = shape(hz, db, rate, kShelfAlphaDivisor);
    const double r = 2.0 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) + (a - 1) * c + r), -2 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - r), (a + 1) - (a - 1) * c + r,
                      2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - r);
}

Biquad Biquad::peaking(double hz, double db, double rate) {
    const auto [w0, c, a, alpha] = shape(hz, db, rate, kPeakAlphaDivisor);
    // At the centre frequency the gain is alpha·a over alpha/a, which is a squared.
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

double Biquad::magnitude(std::span<const Biquad> chain, double hz, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    double gain = 1.0;
    for (const Biquad& s : chain) {
        // Evaluates the transfer function on the unit circle; sections run in series, so their
        // gains multiply.
        gain *= std::abs(s.b0 + s.b1 * z1 + s.b2 * z2) / std::abs(1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return gain;
}

double Biquad::peakMagnitude(std::span<const Biquad> chain, double sampleRate) {
    const double nyquist = sampleRate / 2.0;
    // Written as a negation so that a NaN rate also returns 0.
    if (!(nyquist > 10.0)) return 0.0;
    double peak = 0.0;
    // Steps are geometric, giving even spacing in pitch: 134 probes at 48 kHz.
    for (double hz = 10.0; hz < nyquist; hz *= 1.06) {
        peak = std::max(peak, magnitude(chain, hz, sampleRate));
    }
    return peak;
}

EQChain buildChain(const EQSettings& settings, double sampleRate) {
    return {Biquad::lowShelf(EQSettings::kLowHz, settings.low, sampleRate),
            Biquad::peaking(EQSettings::kMidHz, settings.mid, sampleRate),
            Biquad::highShelf(EQSettings::kHighHz, settings.high, sampleRate)};
}

void applyHeadroomCut(EQChain& chain, double sampleRate) {
    const double p = Biquad::peakMagnitude(chain, sampleRate);
    // Scaling only the b terms lowers the level without changing the curve's shape: a peak of 2
    // halves them. A peak of 1 or less, including the 0 of an unusable rate, is left alone.
    if (p > 1.0) {
        chain[0].b0 /= p;
        chain[0].b1 /= p;
        chain[0].b2 /= p;
    }
}

}  // namespace quillet::playback
