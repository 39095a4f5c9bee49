#include "server/http/origin.hpp"

#include "core/text/ascii.hpp"

namespace quillet::http {

bool is_own_origin(std::string_view origin, std::string_view host) {
    constexpr std::string_view scheme = "http://";
    if (host.empty() || origin.size() < scheme.size()) return false;
    if (!text::equal_ignoring_ascii_case(origin.substr(0, scheme.size()), scheme)) return false;
    std::string_view authority = origin.substr(scheme.size());
    if (authority.ends_with('/')) authority.remove_suffix(1);
    return text::equal_ignoring_ascii_case(authority, host);
}

}  // namespace quillet::http
