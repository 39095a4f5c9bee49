/*
 * Walks the system's interface list and gives a sorted result without duplicates, so two results
 * can be compared directly to notice a change.
 */
#include "server/dnssd/interface_addresses.hpp"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace quillet::dnssd {

std::vector<InterfaceAddress> interface_addresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    // A failed query looks the same to the caller as having no usable interface.
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_MULTICAST) || (flags & IFF_LOOPBACK)) continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        // Index 0 means the name no longer belongs to an interface, which can have gone since the
        // list was taken.
        if (index == 0) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found.push_back(InterfaceAddress{static_cast<int>(index), address->sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    std::ranges::sort(found);
    // unique removes only equal neighbours, so it needs the sort before it.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace quillet::dnssd
