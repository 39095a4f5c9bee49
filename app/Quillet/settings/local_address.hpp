#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::app {

// One entry of the system's interface-address list, reduced to what the address line needs.
struct InterfaceAddress {
    std::string interface;
    bool ipv4 = false;
    // The address as numeric host text; none when the conversion failed.
    std::optional<std::string> host;
};

// The address other devices reach this computer's server at, from the interface list in the
// system's order: only IPv4 addresses of the main interfaces count. The first address of a wired
// interface ("en…" or "eth…") wins; without one, the last address of a wireless interface
// ("wl…"). Loopback, virtual and bridge interfaces and IPv6 addresses are ignored.
std::optional<std::string> pickLocalAddress(const std::vector<InterfaceAddress>& addresses);

// The system's interface addresses in its order; empty when the list cannot be read.
std::vector<InterfaceAddress> interfaceAddresses();

// This computer's IPv4 address in dotted decimal, or none.
std::optional<std::string> localAddress();

}  // namespace quillet::app
