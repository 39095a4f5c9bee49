/*
 * Decides whether a Host value is acceptable by its form alone, without resolving any name. The
 * value is first split into name and port; the name is then tried as an IP literal, checked as a
 * domain name and matched against the accepted kinds and the rule's names. A value that fails to
 * split or matches nothing is refused.
 */
#include "server/http/host_rule.hpp"

#include <algorithm>
#include <optional>

#include <boost/asio/ip/address.hpp>

#include "core/text/ascii.hpp"

namespace quillet::http {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_label_character(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// The name of a Host value without its port; an IPv6 literal without its brackets. None when the
// value is not of that form.
std::optional<std::string_view> host_name_part(std::string_view host, bool& bracketed) {
    // Whatever follows the name; it must end up empty or a colon with digits.
    std::string_view rest;
    std::string_view name;
    bracketed = host.starts_with('[');
    if (bracketed) {
        const std::size_t end = host.find(']');
        if (end == std::string_view::npos) return std::nullopt;
        // For "[::1]:8840" the closing bracket is at index 4, so the name is "::1" and the rest
        // ":8840".
        name = host.substr(1, end - 1);
        rest = host.substr(end + 1);
    } else {
        // The first colon ends the name: a bare "::1" has an empty name and is refused, and
        // "nas:80:80" leaves ":80:80", whose second colon is no digit.
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (!rest.empty()) {
        if (!rest.starts_with(':') || rest.size() == 1 ||
            !std::ranges::all_of(rest.substr(1), is_digit)) {
            return std::nullopt;
        }
    }
    if (name.empty()) return std::nullopt;
    return name;
}

// The brackets choose the address family, so IPv6 without them and IPv4 inside them both fail. The
// error code overload keeps a malformed address from throwing.
bool is_ip_literal(std::string_view name, bool bracketed) {
    boost::system::error_code ec;
    if (bracketed) {
        boost::asio::ip::make_address_v6(std::string(name), ec);
    } else {
        boost::asio::ip::make_address_v4(std::string(name), ec);
    }
    return !ec;
}

// Dot-separated labels of letters, digits, "-" and "_", none empty.
bool is_domain_name(std::string_view name) {
    // Length of the current label. A dot that finds it zero means an empty label, as in
    // "a..local"; zero at the end means a trailing dot or an empty name.
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (is_label_character(c)) {
            ++label;
        } else {
            return false;
        }
    }
    return label > 0;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // The size is compared first, since the subtraction would wrap around for a shorter text.
    return text.size() >= suffix.size() &&
           text::equal_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool is_accepted_host(std::string_view host, const HostRule& rule) {
    bool bracketed = false;
    const auto name = host_name_part(host, bracketed);
    if (!name) return false;
    if (is_ip_literal(*name, bracketed)) return true;
    if (bracketed || !is_domain_name(*name)) return false;
    if (name->find('.') == std::string_view::npos) return true;  // "localhost" among them
    // ".local" alone does not get this far, because its first label is empty.
    if (ends_with_ignoring_case(*name, ".local")) return true;
    if (text::equal_ignoring_ascii_case(*name, rule.machine_name)) return true;
    return std::ranges::any_of(rule.allowed_names, [&](const std::string& allowed) {
        return text::equal_ignoring_ascii_case(*name, allowed);
    });
}

}  // namespace quillet::http
