#pragma once

#include <string>
#include <string_view>

namespace quillet::dnssd {

// The host label derived from the server name: ASCII letters lower-cased, digits kept, every
// other character (a byte of a non-ASCII character included) a separator; runs of separators
// become one "-" and none is left at either end. "server" when nothing is left.
std::string host_label(std::string_view server_name);

// The host name the service points at: "quillet-" + the host label (without the ".local." domain,
// which the responder adds).
std::string advertised_host(std::string_view server_name);

}  // namespace quillet::dnssd
