#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace quillet::playback {

struct EQSettings;

// One second-order filter section, its coefficients already divided by a0.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Audio EQ Cookbook shelves with slope 1 and a peak with Q 0.7; f0 is capped at 0.45 × rate.
    static Biquad lowShelf(double hz, double db, double rate);
    static Biquad highShelf(double hz, double db, double rate);
    static Biquad peaking(double hz, double db, double rate);

    // Linear gain of the chain at `hz` (1 for an empty chain).
    static double magnitude(std::span<const Biquad> chain, double hz, double sampleRate);
    // Highest linear gain over a sweep from 10 Hz in steps of × 1.06 below Nyquist; 0 when the
    // Nyquist frequency is 10 Hz or less.
    static double peakMagnitude(std::span<const Biquad> chain, double sampleRate);

    bool operator==(const Biquad&) const = default;
};

// The equaliser's three sections at a rate, in order low shelf, peak, high shelf.
using EQChain = std::array<Biquad, 3>;

EQChain buildChain(const EQSettings& settings, double sampleRate);

// Scales the first section so the chain's peak gain over the sweep is 0 dB when it was above.
void applyHeadroomCut(EQChain& chain, double sampleRate);

}  // namespace quillet::playback
