/*
 * Judges device URLs by their text alone, with no name lookup and no kept state. numeric_http_host
 * cuts out the host, checks the port and writes the address back in standard form; the two
 * predicates below compare such results.
 */
#include "server/upnp/device_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>

namespace quillet::upnp {

std::optional<std::string> numeric_http_host(std::string_view url, bool allow_https) {
    std::string_view rest;
    if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else if (allow_https && url.starts_with("https://")) {
        rest = url.substr(8);
    } else {
        return std::nullopt;
    }
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first non-digit, so "80@host" leaves the end pointer short and
        // is refused, as are 0 and 65536.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
            value == 0 || value > 65535) {
            return std::nullopt;
        }
    }
    // inet_pton takes only the strict dotted quad, so names, user info and odd forms fail here.
    in_addr address{};
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    char canonical[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, canonical, sizeof canonical);
    return std::string(canonical);
}

bool is_trusted_location(std::string_view location, std::string_view source) {
    const auto host = numeric_http_host(location);
    return host && *host == source;
}

bool is_on_device_host(std::string_view control_url, std::string_view location) {
    const auto device = numeric_http_host(location);
    const auto host = numeric_http_host(control_url, true);
    return device && host && *device == *host;
}

}  // namespace quillet::upnp
