#pragma once

#include <string>

namespace quillet::playback {

// The one error of the device layer; its text is `description()`.
struct OutputEngineError {
    enum class Kind {
        audioUnit,   // a step of opening or starting the output failed: "ALSA <step> failed:
                     // <what the status means, in words>"
        sampleRate,  // "device did not switch to <rate> Hz"
        hogMode,     // "could not take exclusive (hog) access"
        noDevice,    // "no output device": there is no device to play on at all (status -1)
        superseded,  // a newer run has taken the output over; never shown to the user
    };

    Kind kind = Kind::audioUnit;
    int status = 0;
    std::string step;
    double rate = 0.0;

    static OutputEngineError audioUnit(int status, std::string step);
    static OutputEngineError sampleRate(double rate);
    static OutputEngineError hogMode();
    static OutputEngineError superseded();
    // The error of output preparation when there is no device at all.
    static OutputEngineError noOutputDevice();

    std::string description() const;
    // What `status` means, in words.
    std::string statusText() const;

    bool operator==(const OutputEngineError&) const = default;
};

// The shortest decimal that reads back exactly, whole numbers with a trailing ".0" (96000.0).
std::string formatRate(double rate);

}  // namespace quillet::playback
