/*
 * Builds the short text for a sample format from its bit depth and kind.
 */
#include "app/PlaybackKit/output/stream_format.hpp"

namespace quillet::playback {

std::string StreamFormat::formatDescription() const {
    return std::to_string(bitsPerChannel) + "-bit " + (isFloat ? "float" : "integer");
}

}  // namespace quillet::playback
