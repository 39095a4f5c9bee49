#pragma once

#include <string>

namespace quillet::playback {

// The sample format of a device's output stream (what Core Audio calls a stream description).
// Integer samples keep `bitsPerChannel` valid bits in a container of `bytesPerSample` bytes,
// in its high bits when `alignedHigh` (left-justified) and in its low bits otherwise.
struct StreamFormat {
    double sampleRate = 0.0;
    bool linearPCM = true;
    bool isFloat = false;
    int bitsPerChannel = 0;
    int bytesPerSample = 0;
    bool alignedHigh = true;
    int channels = 0;

    // For example "24-bit integer" or "32-bit float".
    std::string formatDescription() const;

    bool operator==(const StreamFormat&) const = default;
};

// A format a stream offers over a range of rates (both ends included).
struct RangedStreamFormat {
    StreamFormat format;
    double minimumRate = 0.0;
    double maximumRate = 0.0;
};

// A range of nominal rates a device offers; a discrete rate has equal ends.
struct RateRange {
    double minimum = 0.0;
    double maximum = 0.0;

    bool contains(double rate) const { return minimum <= rate && rate <= maximum; }

    bool operator==(const RateRange&) const = default;
};

}  // namespace quillet::playback
