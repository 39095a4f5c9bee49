#pragma once

#include <string_view>

namespace quillet::http {

// Whether a browser's Origin header names this server as the request reached it: "http://" or
// "https://" (a reverse proxy in front of the server) and the Host header, letters in any case,
// one trailing "/" allowed. An absent Host matches nothing.
bool is_own_origin(std::string_view origin, std::string_view host);

}  // namespace quillet::http
