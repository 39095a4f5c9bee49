/*
 * Looks up request headers by name without regard to case.
 */
#include "server/api/http/request.hpp"

#include <algorithm>
#include <cctype>

namespace quillet::api::http {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// The first match wins. The view points into the request's own header list, so it must not outlive
// it. A header with an empty value still counts as present.
std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace quillet::api::http
