#pragma once

#include <cstdint>
#include <string>

namespace quillet::playback {

// Transport kinds of an output device, as four-character codes; 0 when unknown. The labels that
// `transportName` gives are the transport vocabulary of the whole engine.
namespace transport {

constexpr std::uint32_t code(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

constexpr std::uint32_t kAirPlay = code("airp");
constexpr std::uint32_t kBluetooth = code("blue");
constexpr std::uint32_t kBluetoothLE = code("blea");
constexpr std::uint32_t kBuiltIn = code("bltn");
constexpr std::uint32_t kDisplayPort = code("dprt");
constexpr std::uint32_t kHDMI = code("hdmi");
constexpr std::uint32_t kUSB = code("usb ");
constexpr std::uint32_t kVirtual = code("virt");
constexpr std::uint32_t kFireWire = code("1394");
constexpr std::uint32_t kThunderbolt = code("thun");

}  // namespace transport

// "AirPlay", "Bluetooth", "Built-in", "DisplayPort", "HDMI", "USB", "Virtual", or "Other".
std::string transportName(std::uint32_t transportType);

}  // namespace quillet::playback
