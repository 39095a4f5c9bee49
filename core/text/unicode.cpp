#include "core/text/unicode.hpp"

#include <cstddef>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "core/text/utf8.hpp"

namespace quillet::text {

namespace {

enum class Case { Lower, Upper };

// ICU's full case mapping works on strings and applies the final-sigma context. Mapping one code
// point at a time leaves that context out, which is the rule here. The root locale ("") keeps the
// result independent of the process locale (no Turkish or Lithuanian rules).
void append_case_mapped(std::string& out, UChar32 c, Case which) {
    if (c < 0x80) {
        if (which == Case::Lower && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (which == Case::Upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
        out.push_back(static_cast<char>(c));
        return;
    }
    UChar source[U16_MAX_LENGTH];
    std::int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, c);
    // No full mapping in any locale is longer than 31 UTF-16 units.
    UChar mapped[32];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t mapped_length =
        which == Case::Lower ? u_strToLower(mapped, 32, source, source_length, "", &status)
                             : u_strToUpper(mapped, 32, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        append_utf8(out, static_cast<char32_t>(c));
        return;
    }
    for (std::int32_t i = 0; i < mapped_length;) {
        UChar32 m;
        U16_NEXT(mapped, i, mapped_length, m);
        append_utf8(out, static_cast<char32_t>(m));
    }
}

// Calls `visit(code_point, bytes)` for each code point of `text`, in order.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint c = next_code_point(text, i);
        visit(c, text.substr(i, c.length));
        i += c.length;
    }
}

// Bytes that are not UTF-8 are kept as they are, so that mapping never loses data.
std::string map_case(std::string_view text, Case which) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](CodePoint c, std::string_view bytes) {
        if (c.valid) {
            append_case_mapped(out, static_cast<UChar32>(c.value), which);
        } else {
            out.append(bytes);
        }
    });
    return out;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t offset = 0;
    for_each_code_point(text, [&](CodePoint c, std::string_view bytes) {
        if (!c.valid || !u_hasBinaryProperty(static_cast<UChar32>(c.value), UCHAR_WHITE_SPACE)) {
            if (begin == text.size()) begin = offset;
            end = offset + bytes.size();
        }
        offset += bytes.size();
    });
    if (begin >= end) return text.substr(0, 0);
    return text.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) {
    return map_case(text, Case::Lower);
}

std::string to_upper(std::string_view text) {
    return map_case(text, Case::Upper);
}

bool is_white_space(char32_t code_point) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t code_point) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t code_point) {
    switch (u_charType(static_cast<UChar32>(code_point))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

std::string normalize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](CodePoint c, std::string_view) {
        if (c.valid && (is_alphabetic(c.value) || is_numeric(c.value))) {
            append_case_mapped(out, static_cast<UChar32>(c.value), Case::Lower);
        }
    });
    return out;
}

}  // namespace quillet::text
