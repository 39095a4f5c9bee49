#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::playback {

class AudioDevice;

// How the listening level is controlled.
enum class VolumeControl { hardware, digital, fixed };

inline constexpr std::array kAllVolumeControls = {VolumeControl::hardware, VolumeControl::digital,
                                                  VolumeControl::fixed};

std::string_view toString(VolumeControl control);  // "hardware", "digital", "fixed"
std::optional<VolumeControl> volumeControlFromString(std::string_view text);

// A snapshot of where the audio goes: one device described by plain values, read at one moment.
struct OutputRoute {
    std::string uid;
    std::string name;
    std::string transport;                      // a transport label, for example "USB"
    bool hasHardwareVolume = false;             // a settable volume control exists
    double sampleRate = 0.0;                    // nominal rate; 0 when unreadable
    std::optional<std::string> physicalFormat;  // for example "24-bit integer"
    std::optional<int> physicalBits;
    bool physicalIsFloat = false;

    // Reads the device now (synchronous queries; control side or main thread).
    static OutputRoute of(const AudioDevice& device);

    bool isAirPlay() const { return transport == "AirPlay"; }

    bool operator==(const OutputRoute&) const = default;
};

// Defaults that follow from a route's transport.
namespace VolumePolicy {

VolumeControl defaultControl(const OutputRoute& route);
VolumeControl defaultControl(const AudioDevice& device);
// On unless the device is an external converter.
bool defaultReplayGain(const OutputRoute& route);
bool defaultReplayGain(const AudioDevice& device);
bool supportsExclusive(const OutputRoute& route);
// The transport is that of an external converter: "USB", "Virtual" or "Line out".
bool isDAC(const OutputRoute& route);

}  // namespace VolumePolicy

}  // namespace quillet::playback
