#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/PlaybackKit/output/stream_format.hpp"

namespace quillet::playback {

// The sample layouts the ALSA backend writes to a device (all little-endian).
enum class AlsaSampleLayout {
    s16,        // 16-bit in 2 bytes
    s24Packed,  // 24-bit in 3 bytes (S24_3LE)
    s24Low,     // 24-bit in the low bits of 4 bytes (S24_LE)
    s32,        // 32-bit container, valid bits at the top (S32_LE, left-justified)
    float32,    // FLOAT_LE
};

std::size_t bytesPerSample(AlsaSampleLayout layout);
std::optional<AlsaSampleLayout> layoutOf(const StreamFormat& format);
StreamFormat formatOf(AlsaSampleLayout layout, int validBits, double rate, int channels);

// Converts render output to the device layout. Integer targets keep every bit the target can hold:
// a float that came from a 24-bit sample lands on exactly that sample in s24 and s32 layouts, and
// left-justified 32-bit integers lose only the low bits a narrower layout has no room for. Floats
// are rounded to the nearest step and clipped to full scale.
void convertSamples(const float* in, std::byte* out, std::size_t count, AlsaSampleLayout layout);
void convertSamples(const std::int32_t* in, std::byte* out, std::size_t count,
                    AlsaSampleLayout layout);

}  // namespace quillet::playback
