/*
 * Finds the first Range header, checks its characters and its unit, cuts the value at the first
 * comma and resolves what is left against the stream's length. A value that fails before the cut
 * counts as no range at all, while a "bytes=" range that is malformed or lies outside the stream
 * is unsatisfiable.
 */
#include "server/streaming/range_request.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quillet::streaming {

namespace {

// Folds ASCII letters only, whatever the locale; names of different length are never equal.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal digits with at most one leading "+"; nothing for anything else or on overflow.
std::optional<std::uint64_t> position(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value cannot wrap: 18446744073709551615 passes, but with a
        // last digit of 6 the limit is 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

RangeRequest first_range(std::string_view range_text, std::uint64_t total) {
    const auto dash = range_text.find('-');
    if (dash == std::string_view::npos) return Unsatisfiable{};
    const std::string_view first_text = range_text.substr(0, dash);
    const std::string_view last_text = range_text.substr(dash + 1);
    if (first_text.empty()) {
        const auto suffix = position(last_text);
        if (!suffix || *suffix == 0 || total == 0) return Unsatisfiable{};
        // A suffix counts back from the end: 10 of 942 gives 932-941, and a suffix longer than the
        // stream gives all of it.
        return ByteRange{*suffix > total ? 0 : total - *suffix, total - 1};
    }
    const auto first = position(first_text);
    if (!first) return Unsatisfiable{};
    std::optional<std::uint64_t> last;
    if (!last_text.empty()) {
        last = position(last_text);
        if (!last) return Unsatisfiable{};
    }
    // Also catches total == 0, which would make total - 1 below wrap around.
    if (*first >= total) return Unsatisfiable{};
    const std::uint64_t end = last ? std::min(*last, total - 1) : total - 1;
    if (*first > end) return Unsatisfiable{};
    return ByteRange{*first, end};
}

}  // namespace

RangeRequest parse_range(Headers headers, std::uint64_t total) {
    const auto header = std::ranges::find_if(
        headers, [](const auto& field) { return same_name(field.first, "range"); });
    if (header == headers.end()) return NoRange{};
    const std::string_view raw = header->second;
    // Runs on the untrimmed value, so a trailing "\r" makes the header ignored although trim would
    // have removed it.
    if (std::ranges::any_of(raw, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return c != '\t' && (byte < 0x20 || byte > 0x7E);
        })) {
        return NoRange{};
    }
    const std::string_view value = trim(raw);
    if (value.size() < 6 || !value.starts_with("bytes=")) return NoRange{};
    std::string_view range_text = value.substr(6);
    // Without a comma, find gives npos and substr keeps the whole text.
    range_text = trim(range_text.substr(0, range_text.find(',')));
    return first_range(range_text, total);
}

}  // namespace quillet::streaming
