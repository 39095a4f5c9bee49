/*
 * Finds the IPv4 address to show for this computer. The system's interface list is first copied
 * into plain InterfaceAddress values, and a second function that makes no system call chooses
 * among them, so the choice can be tried on made-up lists.
 */
#include "app/Quillet/settings/local_address.hpp"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>
#include <string_view>

namespace quillet::app {

namespace {

enum class InterfaceKind { wired, wireless, other };

// Judged by prefix alone: "enp3s0" and "eth0" are wired, "wlan0" is wireless, "lo" and "docker0"
// are other.
InterfaceKind kindOf(std::string_view name) {
    if (name.starts_with("en") || name.starts_with("eth")) return InterfaceKind::wired;
    if (name.starts_with("wl")) return InterfaceKind::wireless;
    return InterfaceKind::other;
}

}  // namespace

std::optional<std::string> pickLocalAddress(const std::vector<InterfaceAddress>& addresses) {
    std::optional<std::string> result;
    for (const auto& entry : addresses) {
        const auto kind = kindOf(entry.interface);
        if (kind == InterfaceKind::other || !entry.ipv4 || !entry.host) continue;
        // A later match replaces an earlier one until a wired interface ends the loop: wlan0
        // followed by eth0 gives eth0's address.
        result = entry.host;
        if (kind == InterfaceKind::wired) break;
    }
    return result;
}

std::vector<InterfaceAddress> interfaceAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || list == nullptr) return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        InterfaceAddress address;
        address.interface = entry->ifa_name ? entry->ifa_name : "";
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read.
        address.ipv4 = entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET;
        if (address.ipv4) {
            std::array<char, NI_MAXHOST> host{};
            // NI_NUMERICHOST asks for the digits and avoids a name lookup; on failure host stays
            // unset and pickLocalAddress skips the entry.
            if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host.data(), host.size(), nullptr,
                            0, NI_NUMERICHOST) == 0)
                address.host = host.data();
        }
        addresses.push_back(std::move(address));
    }
    return addresses;
}

std::optional<std::string> localAddress() {
    return pickLocalAddress(interfaceAddresses());
}

}  // namespace quillet::app
