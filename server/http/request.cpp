/*
 * Finds a header by linear search; the returned view points into this Request and must not outlive
 * it.
 */
#include "server/http/request.hpp"

#include "core/text/ascii.hpp"

namespace quillet::http {

std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (text::equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace quillet::http
