#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a UPnP device may be reached. Anyone on the network can answer a search, so the server
// only talks to a device at the address its answer came from: a location or control URL that
// names another host could make the server send requests anywhere.
namespace quillet::upnp {

// The numeric IPv4 host of "http://a.b.c.d[:port][/path]" in dotted form; none for any other
// scheme (https included, when `allow_https` is false), a host name, user info or a bad port.
// Pure; any thread.
std::optional<std::string> numeric_http_host(std::string_view url, bool allow_https = false);

// A search answer's location is used only when it is an "http://" URL whose host is the
// numeric address the answer came from (`source`, dotted IPv4).
bool is_trusted_location(std::string_view location, std::string_view source);

// A control URL is used only when it is an http or https URL on the location's own host.
bool is_on_device_host(std::string_view control_url, std::string_view location);

}  // namespace quillet::upnp
