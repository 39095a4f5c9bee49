/*
 * Finds one element's text by plain string search, and escapes text for use in markup. The scan
 * hops from tag to tag without building a tree or counting depth; at the first match it cuts out
 * the text, trims it and only then decodes it, so encoded spaces or brackets cannot disturb the
 * cut. Nothing is kept between calls.
 */
#include "server/upnp/xml_text.hpp"

#include <cstddef>

namespace quillet::upnp {

namespace {

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which bytes of UTF-8 text can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The search goes on behind the inserted text, so "&amp;amp;" becomes "&amp;" and not "&". `from`
// must not be empty: it would match at every place and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::optional<std::string> tag(std::string_view xml, std::string_view name) {
    std::size_t at = 0;
    while (true) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t close = xml.find('>', open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view inside = xml.substr(open + 1, close - open - 1);
        std::size_t name_end = 0;
        while (name_end < inside.size() && !is_space(inside[name_end]))
            ++name_end;
        const std::string_view qualified = inside.substr(0, name_end);
        const std::size_t colon = qualified.rfind(':');
        const std::string_view local =
            colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        // "<b />" has the name "b" and would match without this check, then run on to some later
        // "</b>".
        const bool self_closing = !inside.empty() && inside.back() == '/';
        if (local == name && !self_closing) {
            // The prefix is part of the closing tag looked for: in "<u:b>1</b></u:b>" the text is
            // "1</b>".
            const std::string closing = "</" + std::string(qualified) + ">";
            const std::size_t end = xml.find(closing, close + 1);
            if (end == std::string_view::npos) return std::nullopt;
            std::string text(trim_spaces(xml.substr(close + 1, end - close - 1)));
            replace_all(text, "&lt;", "<");
            replace_all(text, "&gt;", ">");
            replace_all(text, "&quot;", "\"");
            replace_all(text, "&apos;", "'");
            // Done earlier, the "&" it yields could complete another entity: "&amp;lt;" would end
            // as "<" instead of "&lt;".
            replace_all(text, "&amp;", "&");
            return text;
        }
        at = close + 1;
    }
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace quillet::upnp
