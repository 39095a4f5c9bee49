/*
 * Maps transport codes to the labels that VolumePolicy compares exactly, so respelling one here
 * changes the defaults for that transport. Both Bluetooth codes share a label.
 */
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {

std::string transportName(std::uint32_t transportType) {
    switch (transportType) {
        case transport::kAirPlay:
            return "AirPlay";
        case transport::kBluetooth:
        case transport::kBluetoothLE:
            return "Bluetooth";
        case transport::kBuiltIn:
            return "Built-in";
        case transport::kDisplayPort:
            return "DisplayPort";
        case transport::kHDMI:
            return "HDMI";
        case transport::kUSB:
            return "USB";
        case transport::kVirtual:
            return "Virtual";
        // Unlisted codes get a label that is in neither policy list.
        default:
            return "Other";
    }
}

}  // namespace quillet::playback
