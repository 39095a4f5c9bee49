/*
 * Reads a URL query string against a list of keys and returns one slot per key, filled with a
 * typed value or left empty. The string is cut at & and = first and the pieces are decoded
 * afterwards, so an encoded %26 or %3D stays part of the text. Reading stops at the first failure,
 * and required keys are checked only once all pairs were read.
 */
#include "model/query_string.hpp"

#include <limits>

#include <fmt/format.h>

#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"

namespace quillet::model {

namespace {

// Bytes that do not form UTF-8 become U+FFFD, so every text read here is valid UTF-8.
std::string form_decode(std::string_view text) {
    // The flag makes a plus decode to a space. Percent decoding goes first, since it can produce
    // the invalid bytes that are then replaced.
    return text::decode_utf8_lossy(text::percent_decode(text, true));
}

// A decimal integer within [min, max] with an optional sign; "-" only when min is negative.
std::expected<std::int64_t, std::string_view> parse_integer(std::string_view text, std::int64_t min,
                                                            std::int64_t max) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    // With a min of 0 a leading "-" is not taken as a sign and fails below as a bad digit.
    const bool negative = min < 0 && text.starts_with('-');
    std::size_t i = negative || text.starts_with('+') ? 1 : 0;
    // A sign alone has no digits and would otherwise be read as 0.
    if (i == text.size()) return std::unexpected("invalid digit found in string");
    // Accumulate towards the sign so that the smallest value fits; the first bad digit or the
    // first overflow, whichever comes first, decides the failure.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        const int digit = c - '0';
        if (negative) {
            // The bound is tested before multiplying, so value never overflows. For the int64
            // minimum a last digit of 8 gives the bound -922337203685477580, which value just
            // meets; a 9 gives -922337203685477579 and fails.
            if (value < (min + digit) / 10)
                return std::unexpected("number too small to fit in target type");
            value = value * 10 - digit;
        } else {
            // With the uint32 maximum and value at 429496729, digit 5 gives the bound 429496729
            // and passes, while 6 gives 429496728 and fails.
            if (value > (max - digit) / 10)
                return std::unexpected("number too large to fit in target type");
            value = value * 10 + digit;
        }
    }
    return value;
}

std::expected<QueryValue, std::string_view> parse_value(QueryValueType type, std::string value) {
    switch (type) {
        case QueryValueType::text:
            return QueryValue(std::move(value));
        case QueryValueType::signed64: {
            auto parsed = parse_integer(value, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max());
            if (!parsed) return std::unexpected(parsed.error());
            return QueryValue(*parsed);
        }
        case QueryValueType::unsigned32: {
            auto parsed = parse_integer(value, 0, std::numeric_limits<std::uint32_t>::max());
            if (!parsed) return std::unexpected(parsed.error());
            return QueryValue(static_cast<std::uint32_t>(*parsed));
        }
        case QueryValueType::boolean:
            if (value == "true") return QueryValue(true);
            if (value == "false") return QueryValue(false);
            return std::unexpected("provided string was not `true` or `false`");
    }
    return std::unexpected("unknown field type");
}

}  // namespace

std::expected<std::vector<std::optional<QueryValue>>, std::string> read_query_pairs(
    std::string_view query, std::span<const QueryKey> keys) {
    // Slots run parallel to keys, so values[i] belongs to keys[i]; an empty slot means the key has
    // not been seen.
    std::vector<std::optional<QueryValue>> values(keys.size());
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string key = form_decode(pair.substr(0, eq));
        std::size_t index = 0;
        while (index < keys.size() && keys[index].name != key)
            ++index;
        // Unknown keys are ignored without reading their value, so they may repeat or hold any
        // text.
        if (index == keys.size()) continue;
        // Tested before parsing, so a second limit is reported as a duplicate even when its value
        // is malformed.
        if (values[index]) return std::unexpected(fmt::format("duplicate field `{}`", key));
        std::string value;
        // A key without "=" reads as an empty value, which is enough for text but a failure for
        // integers and booleans.
        if (eq != std::string_view::npos) value = form_decode(pair.substr(eq + 1));
        auto parsed = parse_value(keys[index].type, std::move(value));
        if (!parsed) return std::unexpected(fmt::format("{}: {}", key, parsed.error()));
        values[index] = std::move(*parsed);
    }
    // Goes in key order, so the first missing required key is the one named.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].required && !values[i]) {
            return std::unexpected(fmt::format("missing field `{}`", keys[i].name));
        }
    }
    return values;
}

}  // namespace quillet::model
