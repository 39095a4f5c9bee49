/*
 * Walks the value one code point at a time and copies it, escapes it or writes it as hex bytes,
 * depending on whether it decoded and what it is. The walk stops early once the next character
 * would pass the limit, and the offset reached then decides whether the length note is added.
 */
#include "core/log/escaped.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace quillet::log {

namespace {

void append_escape(std::string& out, char32_t code_point) {
    switch (code_point) {
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        default:
            // C0 and DEL are single bytes; C1 controls are two-byte characters.
            if (code_point < 0x80) {
                out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(code_point));
            } else {
                out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(code_point));
            }
    }
}

bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace

std::string escaped(std::string_view value) {
    std::string out;
    std::size_t offset = 0;
    while (offset < value.size()) {
        const text::CodePoint next = text::next_code_point(value, offset);
        // The limit counts input bytes, not the longer escaped output. At offset 1023 a two-byte
        // character would reach 1025, so it is left out whole.
        if (offset + next.length > escaped_value_limit) break;
        if (!next.valid) {
            for (std::size_t i = 0; i < next.length; ++i) {
                out += fmt::format("\\x{:02x}", static_cast<unsigned char>(value[offset + i]));
            }
        } else if (next.value == U'\\') {
            // Doubling keeps a literal backslash followed by "x1b" distinct from an escaped ESC
            // byte.
            out += "\\\\";
        } else if (is_control(next.value)) {
            append_escape(out, next.value);
        } else {
            out.append(value.substr(offset, next.length));
        }
        offset += next.length;
    }
    // Only the break above leaves bytes unread.
    if (offset < value.size()) out += fmt::format(" ... ({} bytes)", value.size());
    return out;
}

}  // namespace quillet::log
