/*
 * Decodes, checks and encodes UTF-8 one code point at a time. The lossy decoder and the validity
 * check both walk the bytes through next_code_point, so they agree on what is ill-formed.
 */
#include "core/text/utf8.hpp"

#include <cstddef>
#include <cstdint>

#include <unicode/utf.h>
#include <unicode/utf8.h>

namespace quillet::text {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

// ICU's U8_NEXT stops an ill-formed sequence after its maximal subpart (since ICU 60), which is
// exactly the unit that the Unicode recommendation and WHATWG replace by one U+FFFD.
CodePoint next_code_point(std::string_view bytes, std::size_t offset) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = offset;
    UChar32 c;
    // Advances `i` by at least one byte even on bad input, which is what makes the callers' loops
    // end; `c` is negative for an ill-formed sequence.
    U8_NEXT(s, i, bytes.size(), c);
    if (c < 0) return {kReplacement, i - offset, false};
    return {static_cast<char32_t>(c), i - offset, true};
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint c = next_code_point(bytes, i);
        if (c.valid) {
            out.append(bytes.substr(i, c.length));
        } else {
            append_utf8(out, kReplacement);
        }
        i += c.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint c = next_code_point(bytes, i);
        if (!c.valid) return false;
        i += c.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    // Must come first, since U8_APPEND_UNSAFE checks neither range nor space.
    if (code_point > 0x10FFFF || U_IS_SURROGATE(code_point)) code_point = kReplacement;
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, code_point);
    out.append(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace quillet::text
