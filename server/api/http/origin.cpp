/*
 * Decides whether an Origin value names this server, by comparing it with a host text.
 */
#include "server/api/http/origin.hpp"

#include <algorithm>
#include <cctype>

namespace quillet::api::http {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

bool is_own_origin(std::string_view origin, std::string_view host) {
    constexpr std::string_view scheme = "http://";
    if (host.empty() || origin.size() < scheme.size()) return false;
    if (!equal_ignoring_case(origin.substr(0, scheme.size()), scheme)) return false;
    std::string_view authority = origin.substr(scheme.size());
    if (authority.ends_with('/')) authority.remove_suffix(1);
    return equal_ignoring_case(authority, host);
}

}  // namespace quillet::api::http
