/*
 * Turns path parameters and the Content-Type header into values or plain-text rejections, and
 * words the refusals of query strings and JSON bodies. path_id builds on path_text, so a parameter
 * is known to be UTF-8 before it is parsed or quoted. The header's query and json_body templates
 * call the rejection functions here once a reader has failed.
 */
#include "server/http/extract.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "core/text/wire_texts.hpp"

namespace quillet::http {

namespace {

// Strips spaces and tabs only. The result views the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Names pair with path_params by index; a missing name becomes empty text, so the refusal can
// still be written.
std::string_view param_name(const Request& request, std::size_t index) {
    return index < request.path_names.size() ? std::string_view(request.path_names[index]) : "";
}

}  // namespace

std::expected<std::string, Reply> path_text(const Request& request, std::size_t index) {
    // A 500, not a 400: the handler asked for a parameter the route did not supply, which no
    // change to the URL's value would cure.
    if (index >= request.path_params.size()) {
        return std::unexpected(text_reply(500, "No paths parameters found for matched route"));
    }
    const std::string& value = request.path_params[index];
    if (!text::is_valid_utf8(value)) {
        return std::unexpected(text_reply(
            400, fmt::format("Invalid URL: Invalid UTF-8 in `{}`", param_name(request, index))));
    }
    return value;
}

std::expected<std::int64_t, Reply> path_id(const Request& request, std::size_t index) {
    auto text = path_text(request, index);
    if (!text) return std::unexpected(std::move(text.error()));
    // Only this view loses a leading plus; the refusal below quotes *text as it was received.
    // "+-1" keeps its plus, so it is refused instead of being read as -1.
    std::string_view digits = *text;
    // A leading "+" is accepted like "-"; from_chars takes only the latter.
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow sets the error, but "1.5" does not: parsing stops after the 1, and only the end
    // check catches the rest.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::unexpected(text_reply(
            400, fmt::format("Invalid URL: Cannot parse `{}` to a `{}`", *text, text::wire_i64)));
    }
    return value;
}

Reply query_rejection(std::string_view message) {
    return text_reply(400, fmt::format("Failed to deserialize query string: {}", message));
}

std::optional<Reply> json_content_type_rejection(const Request& request) {
    const auto refused = [] {
        return text_reply(415, "Expected request with `Content-Type: application/json`");
    };
    const auto header = request.header("Content-Type");
    if (!header || !text::is_valid_utf8(*header)) return refused();
    // type "/" subtype, then parameters after ";", which do not matter here.
    const std::string mime = text::to_lower_ascii(trim(header->substr(0, header->find(';'))));
    const std::size_t slash = mime.find('/');
    if (slash == std::string::npos) return refused();
    // Both halves are trimmed again, so "application / json" passes as well.
    const std::string_view type = trim(std::string_view(mime).substr(0, slash));
    const std::string_view subtype = trim(std::string_view(mime).substr(slash + 1));
    if (type != "application") return refused();
    // "+json" is itself five characters long, so the size check refuses "application/+json", which
    // has nothing before the suffix.
    if (subtype == "json" || (subtype.ends_with("+json") && subtype.size() > 5))
        return std::nullopt;
    return refused();
}

Reply json_rejection(const json::ReadError& error) {
    // Data errors mean well-formed JSON that does not fit the record; the other categories get the
    // 400 below.
    if (error.category == json::ErrorCategory::data) {
        return text_reply(
            422, fmt::format("Failed to deserialize the JSON body into the target type: {}",
                             error.to_string()));
    }
    return text_reply(
        400, fmt::format("Failed to parse the request body as JSON: {}", error.to_string()));
}

}  // namespace quillet::http
