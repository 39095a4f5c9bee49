/*
 * Turns rendered samples into the bytes of a device layout, and maps layouts to stream formats and
 * back. For integer layouts, floats are scaled, rounded and clipped, while 32-bit integers are
 * shifted down from their top bits; both then go through the same little-endian byte writer. The
 * caller must provide `count * bytesPerSample(layout)` bytes of output, since no size is checked
 * here.
 */
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"

#include <cmath>
#include <cstring>

namespace quillet::playback {

namespace {

// Full scale of a float is ±1; an integer target of `bits` bits maps it to ±2^(bits-1).
std::int32_t quantise(float sample, int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    // A float times a power of two is exact in double, so this is the one rounding: 0.5 at 24 bits
    // gives exactly 4194304.
    const double value = std::nearbyint(static_cast<double>(sample) * scale);
    const double top = scale - 1.0;
    // The positive side has one step less: at 16 bits 1.0 scales to 32768 and becomes 32767, while
    // -1.0 fits as -32768. The clip comes before the cast because casting an out-of-range double
    // to an integer is undefined.
    if (value > top) return static_cast<std::int32_t>(top);
    if (value < -scale) return static_cast<std::int32_t>(-scale);
    return static_cast<std::int32_t>(value);
}

void store(std::byte* out, std::int32_t value, std::size_t bytes) {
    const auto word = static_cast<std::uint32_t>(value);
    // Low byte first whatever the host's order: 0x123456 in 3 bytes is written 56 34 12.
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::byte>(word >> (8 * i));
}

// Writes one left-justified 32-bit sample in the target layout, keeping its top bits.
void storeInteger(std::byte* out, std::int32_t leftJustified, AlsaSampleLayout layout) {
    switch (layout) {
        case AlsaSampleLayout::s16:
            store(out, leftJustified >> 16, 2);
            break;
        case AlsaSampleLayout::s24Packed:
            store(out, leftJustified >> 8, 3);
            break;
        case AlsaSampleLayout::s24Low:
            // The shift keeps the sign, so the fourth byte is sign extension: 0xFFFFFF00 is
            // written as FF FF FF FF, which is -1.
            store(out, leftJustified >> 8, 4);
            break;
        case AlsaSampleLayout::s32:
            store(out, leftJustified, 4);
            break;
        case AlsaSampleLayout::float32: {
            // Full scale is 2^31 here, so 0x40000000 becomes 0.5 and INT32_MIN becomes -1.0.
            const float value = static_cast<float>(static_cast<double>(leftJustified) * 0x1p-31);
            std::memcpy(out, &value, 4);
            break;
        }
    }
}

}  // namespace

std::size_t bytesPerSample(AlsaSampleLayout layout) {
    switch (layout) {
        case AlsaSampleLayout::s16:
            return 2;
        case AlsaSampleLayout::s24Packed:
            return 3;
        default:
            return 4;
    }
}

std::optional<AlsaSampleLayout> layoutOf(const StreamFormat& format) {
    if (!format.linearPCM) return std::nullopt;
    if (format.isFloat) {
        return format.bitsPerChannel == 32 ? std::optional(AlsaSampleLayout::float32)
                                           : std::nullopt;
    }
    // The container's size picks the layout, not the valid bits: 24 valid bits in 4 bytes are s32
    // when aligned high, s24Low otherwise.
    switch (format.bytesPerSample) {
        case 2:
            return AlsaSampleLayout::s16;
        case 3:
            return AlsaSampleLayout::s24Packed;
        case 4:
            return format.alignedHigh ? AlsaSampleLayout::s32 : AlsaSampleLayout::s24Low;
        default:
            return std::nullopt;
    }
}

StreamFormat formatOf(AlsaSampleLayout layout, int validBits, double rate, int channels) {
    StreamFormat format;
    format.sampleRate = rate;
    format.channels = channels;
    format.bytesPerSample = static_cast<int>(bytesPerSample(layout));
    format.isFloat = layout == AlsaSampleLayout::float32;
    // Both s32 and s24Low take 4 bytes; this flag is what lets `layoutOf` tell them apart.
    format.alignedHigh = layout != AlsaSampleLayout::s24Low;
    format.bitsPerChannel = validBits;
    return format;
}

void convertSamples(const float* in, std::byte* out, std::size_t count, AlsaSampleLayout layout) {
    const std::size_t step = bytesPerSample(layout);
    for (std::size_t i = 0; i < count; ++i, out += step) {
        switch (layout) {
            case AlsaSampleLayout::float32:
                std::memcpy(out, &in[i], 4);
                break;
            case AlsaSampleLayout::s16:
                store(out, quantise(in[i], 16), 2);
                break;
            case AlsaSampleLayout::s24Packed:
                store(out, quantise(in[i], 24), 3);
                break;
            case AlsaSampleLayout::s24Low:
                store(out, quantise(in[i], 24), 4);
                break;
            case AlsaSampleLayout::s32:
                store(out, quantise(in[i], 32), 4);
                break;
        }
    }
}

void convertSamples(const std::int32_t* in, std::byte* out, std::size_t count,
                    AlsaSampleLayout layout) {
    const std::size_t step = bytesPerSample(layout);
    for (std::size_t i = 0; i < count; ++i, out += step)
        storeInteger(out, in[i], layout);
}

}  // namespace quillet::playback
