/*
 * Carries equaliser chains from the control side to the render thread and applies them, with gain,
 * dither and clipping, to interleaved samples in place. `set` builds a chain in a spare slot and
 * publishes it with an atomic exchange. Both render functions begin by taking over the newest
 * slot, then send each sample through the channel's filters, add noise and clip. Filter memory and
 * the noise generator belong to the render thread alone, so render calls must not overlap.
 */
#include "app/PlaybackKit/output/eq_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "app/PlaybackKit/output/eq_settings.hpp"

namespace quillet::playback {

void EQRenderer::set(const std::optional<EQSettings>& settings, double sampleRate) {
    Slot next;
    if (settings && settings->isActive()) {
        next.present = true;
        next.chain = buildChain(*settings, sampleRate);
        applyHeadroomCut(next.chain, sampleRate);
    }
    // The chain is built before the lock is taken, so callers of `set` hold each other up only for
    // the copy and the swap.
    std::lock_guard guard(producer_);
    slots_[back_] = next;
    // At the start back is 0, middle 1 and front 2: the first `set` fills slot 0, stores 0 with
    // the flag (4) and gets 1 as its next back slot. A second `set` before any render call gets
    // slot 0 back, and the chain in it is dropped unheard.
    back_ = middle_.exchange(static_cast<std::uint8_t>(back_ | kFresh), std::memory_order_acq_rel) &
            static_cast<std::uint8_t>(3);
}

void EQRenderer::takeOver(int channels) {
    if (middle_.load(std::memory_order_acquire) & kFresh) {
        // Storing `front_` without the flag marks the middle slot as already seen, so the same
        // chain is not taken twice and its memory is not cleared again.
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & static_cast<std::uint8_t>(3);
        hasChain_ = slots_[front_].present;
        chain_ = slots_[front_].chain;
        state_ = {};
        channels_ = channels;
    } else if (hasChain_ && channels != channels_) {
        // The old memory belongs to a different channel layout.
        state_ = {};
        channels_ = channels;
    }
}

// Transposed direct form II, section by section, with the channel's memory.
double EQRenderer::filter(double x, int channel) {
    if (channel >= kMaxChannels) return x;
    auto& memory = state_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        const Biquad& s = chain_[i];
        auto& [s1, s2] = memory[i];
        const double y = s.b0 * x + s1;
        // s1 must be updated first, since it needs s2 from the previous sample.
        s1 = s.b1 * x - s.a1 * y + s2;
        s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

// xorshift64 (13, 7, 17); two draws give triangular noise in (-1, 1).
double EQRenderer::triangularNoise() {
    auto draw = [this] {
        // A state of 0 would stay 0 for ever; the seed is not 0, and these steps never turn
        // another value into 0.
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 7;
        rng_ ^= rng_ << 17;
        // The top 53 bits fill a double's precision and give a value from 0 up to, but not
        // including, 1.
        return static_cast<double>(rng_ >> 11) * 0x1p-53;
    };
    const double u1 = draw();
    const double u2 = draw();
    return u1 + u2 - 1.0;
}

void EQRenderer::process(float* samples, std::size_t count, int channels, bool applyDither) {
    // Must come before the test for a chain, which it may change.
    takeOver(channels);
    if (!hasChain_ && !applyDither) return;
    const int bits = ditherBits();
    const bool dither = applyDither && bits >= 1;
    // One step of a signed word of that length: 24 bits give 2^-23. Fewer than 1 bit turns the
    // dither off.
    const double amplitude = dither ? std::ldexp(1.0, -(bits - 1)) : 0.0;
    const std::size_t width = static_cast<std::size_t>(std::max(channels, 1));
    for (std::size_t i = 0; i < count; ++i) {
        double x = samples[i];
        // The index gives the channel, so each buffer must start with channel 0.
        if (hasChain_) x = filter(x, static_cast<int>(i % width));
        if (dither) x += triangularNoise() * amplitude;
        samples[i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
    }
}

void EQRenderer::processInt32(std::int32_t* samples, std::size_t count, int channels, double gain) {
    takeOver(channels);
    if (!hasChain_ && gain == 1.0) return;
    const int bits = std::clamp(ditherBits(), 16, 32);
    const double amplitude = std::ldexp(1.0, -(bits - 1));
    const std::size_t width = static_cast<std::size_t>(std::max(channels, 1));
    for (std::size_t i = 0; i < count; ++i) {
        // With a gain of 0.5, 0x40000000 becomes 0.5 and then 0.25, which is written back as
        // 0x20000000 plus dither.
        double x = static_cast<double>(samples[i]) * 0x1p-31 * gain;
        if (hasChain_) x = filter(x, static_cast<int>(i % width));
        x += triangularNoise() * amplitude;
        const double scaled = std::round(x * 0x1p31);  // halves away from zero
        // Clamped while still a double, which holds both limits exactly; converting a value
        // outside the range would be undefined.
        samples[i] = static_cast<std::int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
    }
}

}  // namespace quillet::playback
