/*
 * Scales a chunk's integer samples to floats, one multiplication per sample.
 */
#include "app/PlaybackKit/decoding/pcm_chunk.hpp"

#include <cmath>

namespace quillet::playback {

std::vector<float> PcmChunk::float_samples(int bits_per_sample) const {
    // For 16 bits this is 2^-15: -32768 becomes -1, 16384 becomes 0.5.
    const float scale = static_cast<float>(std::ldexp(1.0, -(bits_per_sample - 1)));
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<float>(samples[i]) * scale;
    }
    return out;
}

}  // namespace quillet::playback
