#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// SSDP search for media renderers over IPv4 UDP multicast.
namespace quillet::upnp {

// The M-SEARCH request, sent unchanged (129 bytes).
inline constexpr std::string_view search_request =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 2\r\n"
    "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
    "\r\n";

// The value of the first "location" header line of an answer (name in any case, white space
// around name and value ignored); none without one. Pure; any thread.
std::optional<std::string> location_of(std::string_view datagram);

// Sends the search twice to 239.255.255.250:1900 and collects, for `timeout`, the distinct
// locations of the answers sent straight back to the socket, in the order they first arrived.
// Only locations that pass is_trusted_location for the answer's source address are kept. Empty
// when nothing answered or the socket cannot be opened. Blocks; any thread but an io thread.
std::vector<std::string> search(std::chrono::milliseconds timeout);

}  // namespace quillet::upnp
