/*
 * Turns the numbers of a track or album record into display text and a high-resolution flag,
 * leaving the formatting to `clock` and `formatText`. The record overloads of `isHiRes` pass their
 * fields to the one on plain values, so the thresholds stand in one place.
 */
#include "app/QuilletKit/types/display.hpp"

#include <chrono>

#include "app/QuilletKit/types/formatting.hpp"

namespace quillet::kit {

std::string durationText(const schemas::Track& track) {
    return clock(std::chrono::milliseconds(track.durationMs));
}

std::string qualityText(const schemas::Track& track) {
    return formatText(track.format.bitsPerSample, track.format.sampleRate);
}

std::string qualityText(const schemas::Album& album) {
    return formatText(album.maxBitsPerSample, album.maxSampleRate);
}

bool isHiRes(std::int64_t bits, std::int64_t rate) {
    return bits > 16 || rate > 48000;
}

bool isHiRes(const schemas::Track& track) {
    return isHiRes(track.format.bitsPerSample, track.format.sampleRate);
}

bool isHiRes(const schemas::Album& album) {
    return isHiRes(album.maxBitsPerSample, album.maxSampleRate);
}

}  // namespace quillet::kit
