/*
 * Turns the query string of a list request into a ListQuery and describes the same parameters as a
 * schema. Both sides work from one table, which ties each name to a field of ListQuery, so what is
 * accepted and what is described cannot drift apart. read_list_query splits the string into pairs,
 * decodes them, finds the key in the table and lets the type of the field choose the parser. The
 * first bad value or repeated known key ends the reading with an error text.
 */
#include "server/model/list_query_reader.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "server/core/text/utf8.hpp"

namespace quillet::model {

namespace {

using Slot =
    std::variant<std::optional<std::int64_t> ListQuery::*, std::optional<std::string> ListQuery::*,
                 std::optional<bool> ListQuery::*>;

// The slot is a pointer to a member of ListQuery; its type alone decides how the value is parsed
// and which schema type is shown.
struct Parameter {
    std::string_view name;
    Slot slot;
    std::string_view description;
};

// The order here is the order of the described list. The array size must equal the number of rows:
// spare entries would have an empty name, which an empty key would match.
constexpr std::array<Parameter, 16> parameters = {{
    {"offset", &ListQuery::offset, ""},
    {"limit", &ListQuery::limit, "Default 100, at most 1000."},
    {"sort", &ListQuery::sort,
     "Albums: `title`, `artist`, `year`, `added`. Tracks: `title`, `artist`, `album`,\n"
     "`year`, `added`, `duration`. Artists: `name`, `albums`."},
    {"order", &ListQuery::order, "`asc` (default) or `desc`."},
    {"sampleRate", &ListQuery::sampleRate,
     "Comma-separated sample rates in Hz, e.g. `96000,192000`."},
    {"bits", &ListQuery::bits, "Comma-separated bit depths, e.g. `24`."},
    {"yearFrom", &ListQuery::yearFrom, ""},
    {"yearTo", &ListQuery::yearTo, ""},
    {"genre", &ListQuery::genre, "Comma-separated genre names."},
    {"label", &ListQuery::label, "Comma-separated labels."},
    {"folder", &ListQuery::folder, "Folder prefix relative to the source root."},
    {"artistId", &ListQuery::artistId, ""},
    {"albumId", &ListQuery::albumId, ""},
    {"tagsIncomplete", &ListQuery::tagsIncomplete,
     "Only tracks with incomplete tags (title, artist or album missing in the file)."},
    {"missing", &ListQuery::missing,
     "Comma-separated fields that must be missing: `artwork`, `year`, `genre`, `label`,\n"
     "`composer`, `trackNo`. Several fields are OR-ed. Used to find what to complete."},
    {"availableOnly", &ListQuery::availableOnly, "Hide unavailable tracks (default true)."},
}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" is a space and "%XX" a byte; a "%" without two hex digits stays as it is. Bytes that do
// not form UTF-8 become U+FFFD, so every text read here is valid UTF-8.
std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Both digits must lie within the text, so "%4" at the end is kept as it is. "%2C"
            // becomes 2 * 16 + 12 = 44, a comma.
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // UTF-8 is checked only after all bytes are joined, since one character may span several
    // escapes: "%C3%A9" is a single letter.
    return text::decode_utf8_lossy(bytes);
}

// A decimal integer with an optional sign, as the list endpoints have always taken it.
std::expected<std::int64_t, std::string_view> parse_integer(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    const bool negative = text.starts_with('-');
    std::size_t i = negative || text.starts_with('+') ? 1 : 0;
    // A sign with no digits after it is an error.
    if (i == text.size()) return std::unexpected("invalid digit found in string");
    // Accumulate towards the sign so that the smallest value fits; the first bad digit or the
    // first overflow, whichever comes first, decides the failure.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        const int digit = c - '0';
        if (negative) {
            // The test comes before the multiplication, because signed overflow is undefined. With
            // value at -922337203685477580, a digit 8 still passes and gives the smallest value,
            // while 9 is refused.
            if (value < (min + digit) / 10)
                return std::unexpected("number too small to fit in target type");
            value = value * 10 - digit;
        } else {
            // The mirror case: after 922337203685477580 a digit 7 gives the largest value and 8 is
            // refused.
            if (value > (max - digit) / 10)
                return std::unexpected("number too large to fit in target type");
            value = value * 10 + digit;
        }
    }
    return value;
}

// Only these exact lower-case words count; "1", "TRUE" and an empty value are errors.
std::expected<bool, std::string_view> parse_bool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::unexpected("provided string was not `true` or `false`");
}

// Reads one value into its field; the reason of a failure, without the key.
std::optional<std::string_view> read_value(ListQuery& query, const Slot& slot, std::string& value) {
    if (auto* integer = std::get_if<std::optional<std::int64_t> ListQuery::*>(&slot)) {
        auto parsed = parse_integer(value);
        if (!parsed) return parsed.error();
        query.*(*integer) = *parsed;
    } else if (auto* flag = std::get_if<std::optional<bool> ListQuery::*>(&slot)) {
        auto parsed = parse_bool(value);
        if (!parsed) return parsed.error();
        query.*(*flag) = *parsed;
    } else {
        // Text is taken without any check, even when empty, so "genre=" sets an empty string
        // rather than leaving the field unset. The value is moved out, and the caller must not use
        // it afterwards.
        query.*std::get<std::optional<std::string> ListQuery::*>(slot) = std::move(value);
    }
    return std::nullopt;
}

// Follows the same cases as read_value. A new type in Slot needs a branch in both: here it would
// pass for a string, and there std::get would throw.
json::SchemaJson parameter_schema(const Slot& slot) {
    if (std::holds_alternative<std::optional<std::int64_t> ListQuery::*>(slot))
        return {{"type", "integer"}, {"format", "int64"}};
    if (std::holds_alternative<std::optional<bool> ListQuery::*>(slot))
        return {{"type", "boolean"}};
    return {{"type", "string"}};
}

}  // namespace

std::expected<ListQuery, std::string> read_list_query(std::string_view query) {
    ListQuery out;
    std::array<bool, parameters.size()> seen{};
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without the npos case, amp + 1 would wrap to 0 and the last pair would be read again
        // without end.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        // The split comes before decoding, so an escaped "&" or "=" stays part of its text. Only
        // the first "=" separates; later ones belong to the value.
        const std::size_t eq = pair.find('=');
        const std::string key = form_decode(pair.substr(0, eq));
        std::size_t index = 0;
        while (index < parameters.size() && parameters[index].name != key)
            ++index;
        // Unknown keys are ignored, even when repeated.
        if (index == parameters.size()) continue;
        if (seen[index]) return std::unexpected(fmt::format("duplicate field `{}`", key));
        seen[index] = true;
        std::string value;
        // A key without "=" has an empty value: "limit" alone fails as an empty integer, while
        // "label" alone sets an empty string.
        if (eq != std::string_view::npos) value = form_decode(pair.substr(eq + 1));
        if (auto reason = read_value(out, parameters[index].slot, value)) {
            return std::unexpected(fmt::format("{}: {}", key, *reason));
        }
    }
    return out;
}

json::SchemaJson list_query_parameters() {
    json::SchemaJson list = json::SchemaJson::array();
    for (const Parameter& parameter : parameters) {
        json::SchemaJson object = {{"name", parameter.name}, {"in", "query"}};
        // The key is left out, not set to an empty text, for parameters such as "offset" that have
        // no description.
        if (!parameter.description.empty()) object["description"] = parameter.description;
        object["required"] = false;
        object["schema"] = parameter_schema(parameter.slot);
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace quillet::model
