#pragma once

#include <netinet/in.h>

#include <compare>
#include <cstdint>
#include <vector>

namespace quillet::dnssd {

// One IPv4 address of a network interface.
struct InterfaceAddress {
    int interface = 0;       // the interface's index
    std::uint32_t ipv4 = 0;  // in network byte order

    auto operator<=>(const InterfaceAddress&) const = default;
};

// The IPv4 addresses of the interfaces that are up, can multicast and are not loopback, sorted.
std::vector<InterfaceAddress> interface_addresses();

}  // namespace quillet::dnssd
