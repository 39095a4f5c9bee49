#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::http {

// The names a request's Host header may give this server. A web page can make a name of its own
// resolve to the server's address (DNS rebinding); the browser then sends that name as the Host
// and treats the server as the page's own site. Names such a page cannot own are accepted: IP
// literals, "localhost", names without a dot, names under ".local", the machine's own host name,
// and the names configured for a reverse proxy in front of the server.
struct HostRule {
    std::string machine_name;
    std::vector<std::string> allowed_names;
};

// Whether a Host header value ("name", "name:port", "[IPv6]" or "[IPv6]:port") names a host that
// `rule` accepts; letters compare in any case. An empty value is refused.
bool is_accepted_host(std::string_view host, const HostRule& rule);

}  // namespace quillet::http
