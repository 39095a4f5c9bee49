/*
 * Builds the errors of the device layer and puts them into words. The factories fill the fields
 * their kind needs and set the others to fixed values, so that two errors with the same cause
 * compare equal member by member; the text is made only when asked for.
 */
#include "app/PlaybackKit/output/output_engine_error.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/PlaybackKit/output/alsa_pcm.hpp"

namespace quillet::playback {

OutputEngineError OutputEngineError::audioUnit(int status, std::string step) {
    return {Kind::audioUnit, status, std::move(step), 0.0};
}

OutputEngineError OutputEngineError::sampleRate(double rate) {
    return {Kind::sampleRate, 0, {}, rate};
}

OutputEngineError OutputEngineError::hogMode() {
    return {Kind::hogMode, 0, {}, 0.0};
}

OutputEngineError OutputEngineError::noOutputDevice() {
    return {Kind::noDevice, -1, {}, 0.0};
}

OutputEngineError OutputEngineError::superseded() {
    return {Kind::superseded, 0, {}, 0.0};
}

std::string formatRate(double rate) {
    std::string text = fmt::format("{}", rate);
    // fmt writes 96000.0 as "96000", so the ".0" is added here; 44100.5 and exponent forms such as
    // 1e+20 already read as floating point, and inf and nan are left alone.
    if (std::isfinite(rate) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string OutputEngineError::statusText() const {
    return alsa::errorText(status);
}

std::string OutputEngineError::description() const {
    switch (kind) {
        case Kind::audioUnit:
            return fmt::format("ALSA {} failed: {}", step, statusText());
        case Kind::sampleRate:
            return "device did not switch to " + formatRate(rate) + " Hz";
        case Kind::hogMode:
            return "could not take exclusive (hog) access";
        case Kind::noDevice:
            return "no output device";
        case Kind::superseded:
            return "the output was taken over by a newer run";
    }
    return {};
}

}  // namespace quillet::playback
