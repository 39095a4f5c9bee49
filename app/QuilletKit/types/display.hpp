#pragma once

#include <string>

#include "app/QuilletKit/types/schemas.hpp"

// What the library and player views show for a track's length and for the audio quality of a
// track or an album. Computed afresh from the record on every call; no locale applies.
namespace quillet::kit {

// `clock` of the track's `durationMs`: "3:05", "1:02:05".
std::string durationText(const schemas::Track& track);

// `formatText` of the track's bits per sample and sample rate: "24/96".
std::string qualityText(const schemas::Track& track);
// Of the album's highest bit depth and highest sample rate.
std::string qualityText(const schemas::Album& album);

// More than 16 bits, or a rate above 48000 Hz.
bool isHiRes(const schemas::Track& track);
bool isHiRes(const schemas::Album& album);

// The same rule on plain values.
bool isHiRes(std::int64_t bits, std::int64_t rate);

}  // namespace quillet::kit
