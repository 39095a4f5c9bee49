/*
 * Strips the scheme from an Origin and compares the remainder, port included, with Host. An Origin
 * of another scheme, such as "null", leaves `authority` empty and is refused.
 */
#include "server/http/origin.hpp"

#include "core/text/ascii.hpp"

namespace quillet::http {

bool is_own_origin(std::string_view origin, std::string_view host) {
    if (host.empty()) return false;
    std::string_view authority;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (origin.size() > scheme.size() &&
            text::equal_ignoring_ascii_case(origin.substr(0, scheme.size()), scheme)) {
            authority = origin.substr(scheme.size());
        }
    }
    if (authority.ends_with('/')) authority.remove_suffix(1);
    return !authority.empty() && text::equal_ignoring_ascii_case(authority, host);
}

}  // namespace quillet::http
