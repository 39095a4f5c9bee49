#pragma once

#include <cstdint>
#include <vector>

// One block of decoded audio: signed integer samples, channels interleaved, right-aligned to the
// source's bit depth (a 16-bit source gives -32768 to 32767, a 24-bit one -8388608 to 8388607).
namespace quillet::playback {

struct PcmChunk {
    std::vector<std::int32_t> samples;
    int channels = 0;

    std::size_t frames() const {
        return samples.size() / static_cast<std::size_t>(channels > 0 ? channels : 1);
    }

    // The samples as floats scaled by 1 / 2^(bits - 1), so full scale is -1 to 1. `bits` must lie
    // between 1 and 64.
    std::vector<float> float_samples(int bits_per_sample) const;
};

}  // namespace quillet::playback
