/*
 * Turns an output device into a plain OutputRoute and derives playback defaults from it.
 * OutputRoute::of does the device queries; the VolumePolicy functions then look only at the
 * transport label and the hardware-volume flag, so they also work on a route built by hand. Their
 * AudioDevice overloads take a fresh snapshot on each call and pass it on.
 */
#include "app/PlaybackKit/output/output_route.hpp"

#include <algorithm>

#include "app/PlaybackKit/output/audio_device.hpp"

namespace quillet::playback {

namespace {

// Each label here is also in kExclusiveTransports, so a route that counts as a converter also
// supports exclusive use.
constexpr std::array<std::string_view, 3> kConverterTransports = {"USB", "Virtual", "Line out"};
constexpr std::array<std::string_view, 5> kExclusiveTransports = {"USB", "Virtual", "Line out",
                                                                  "HDMI", "DisplayPort"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view transport) {
    return std::find(list.begin(), list.end(), transport) != list.end();
}

}  // namespace

std::string_view toString(VolumeControl control) {
    switch (control) {
        case VolumeControl::hardware:
            return "hardware";
        case VolumeControl::digital:
            return "digital";
        case VolumeControl::fixed:
            return "fixed";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "hardware";
}

// Compares against toString, so each spelling lives in one place; an enumerator left out of
// kAllVolumeControls would never be found. Matching is case-sensitive.
std::optional<VolumeControl> volumeControlFromString(std::string_view text) {
    for (VolumeControl control : kAllVolumeControls) {
        if (toString(control) == text) return control;
    }
    return std::nullopt;
}

OutputRoute OutputRoute::of(const AudioDevice& device) {
    const std::optional<StreamFormat> format = device.physicalFormat();
    OutputRoute route;
    route.transport = device.transportName();
    route.hasHardwareVolume = device.hasSettableHardwareVolume();
    route.sampleRate = device.nominalSampleRate();
    route.uid = device.uid();
    route.name = device.name();
    // Without a format the two optionals stay empty and physicalIsFloat stays false.
    if (format) {
        route.physicalFormat = format->formatDescription();
        route.physicalBits = format->bitsPerChannel;
        route.physicalIsFloat = format->isFloat;
    }
    return route;
}

namespace VolumePolicy {

VolumeControl defaultControl(const OutputRoute& route) {
    // Hardware volume is tested first and wins even for a converter: USB with it gives hardware,
    // USB without it fixed, HDMI without it digital.
    if (route.hasHardwareVolume) return VolumeControl::hardware;
    return isDAC(route) ? VolumeControl::fixed : VolumeControl::digital;
}

VolumeControl defaultControl(const AudioDevice& device) {
    return defaultControl(OutputRoute::of(device));
}

bool defaultReplayGain(const OutputRoute& route) {
    return !isDAC(route);
}

bool defaultReplayGain(const AudioDevice& device) {
    return defaultReplayGain(OutputRoute::of(device));
}

bool supportsExclusive(const OutputRoute& route) {
    return listed(kExclusiveTransports, route.transport);
}

bool isDAC(const OutputRoute& route) {
    return listed(kConverterTransports, route.transport);
}

}  // namespace VolumePolicy

}  // namespace quillet::playback
