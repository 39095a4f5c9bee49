/*
 * Builds the texts that readers report. A SyntaxCode is mapped to its fixed wording and its
 * category, while a mismatch is worded from an Unexpected, whose describe quotes strings through
 * quote_for_message. ReadError keeps message, position and path apart and joins them only when it
 * is rendered. No function here keeps state between calls.
 */
#include "core/json/read_error.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/json/writer.hpp"

namespace quillet::json {

std::string ReadError::message_with_position() const {
    // Real lines count from 1, so 0 can stand for "no position"; the column is then ignored.
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string ReadError::to_string() const {
    if (path.empty()) return message_with_position();
    return fmt::format("{}: {}", path, message_with_position());
}

// The tests compare these texts letter for letter, so a change of wording must be made there as
// well. The switch has no default, which lets compilers warn about an enumerator that was not
// given a text.
std::string_view syntax_text(SyntaxCode code) {
    switch (code) {
        case SyntaxCode::eof_while_parsing_list:
            return "EOF while parsing a list";
        case SyntaxCode::eof_while_parsing_object:
            return "EOF while parsing an object";
        case SyntaxCode::eof_while_parsing_string:
            return "EOF while parsing a string";
        case SyntaxCode::eof_while_parsing_value:
            return "EOF while parsing a value";
        case SyntaxCode::expected_colon:
            return "expected `:`";
        case SyntaxCode::expected_list_comma_or_end:
            return "expected `,` or `]`";
        case SyntaxCode::expected_object_comma_or_end:
            return "expected `,` or `}`";
        case SyntaxCode::expected_some_ident:
            return "expected ident";
        case SyntaxCode::expected_some_value:
            return "expected value";
        case SyntaxCode::invalid_escape:
            return "invalid escape";
        case SyntaxCode::invalid_number:
            return "invalid number";
        case SyntaxCode::number_out_of_range:
            return "number out of range";
        case SyntaxCode::invalid_unicode_code_point:
            return "invalid unicode code point";
        case SyntaxCode::control_character_while_parsing_string:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case SyntaxCode::key_must_be_a_string:
            return "key must be a string";
        case SyntaxCode::lone_leading_surrogate_in_hex_escape:
            return "lone leading surrogate in hex escape";
        case SyntaxCode::trailing_comma:
            return "trailing comma";
        case SyntaxCode::trailing_characters:
            return "trailing characters";
        case SyntaxCode::unexpected_end_of_hex_escape:
            return "unexpected end of hex escape";
        case SyntaxCode::recursion_limit_exceeded:
            return "recursion limit exceeded";
    }
    // Reached only by a value that is not one of the enumerators.
    return "invalid JSON";
}

ErrorCategory syntax_category(SyntaxCode code) {
    switch (code) {
        case SyntaxCode::eof_while_parsing_list:
        case SyntaxCode::eof_while_parsing_object:
        case SyntaxCode::eof_while_parsing_string:
        case SyntaxCode::eof_while_parsing_value:
            return ErrorCategory::eof;
        // A new code counts as syntax unless it is added to the cases above, so one for text that
        // ends early must be listed there. The data category never comes from here.
        default:
            return ErrorCategory::syntax;
    }
}

// Reads only the member that `kind` selects, so whoever fills the struct must set the matching
// one. `text` is a view and has to stay alive until this returns.
std::string Unexpected::describe() const {
    switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return boolean ? "boolean `true`" : "boolean `false`";
        case Kind::unsigned_integer:
            return fmt::format("integer `{}`", unsigned_value);
        case Kind::signed_integer:
            return fmt::format("integer `{}`", signed_value);
        case Kind::floating:
            return fmt::format("floating point `{}`", format_double(float_value));
        case Kind::string:
            return "string " + quote_for_message(text);
        case Kind::sequence:
            return "sequence";
        case Kind::map:
            return "map";
    }
    return {};
}

// `expected` goes in as given, without quotes: a found `true` where a string was wanted reads
// "invalid type: boolean `true`, expected a string".
std::string invalid_type_message(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found.describe(), expected);
}

std::string invalid_value_message(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found.describe(), expected);
}

// The wording follows the count: "expected `a`", then "expected `a` or `b`", then "expected one of
// `a`, `b`, `c`". With a count of 0 `allowed` is not read.
std::string unknown_variant_message(std::string_view variant, const std::string_view* allowed,
                                    std::size_t count) {
    std::string out = fmt::format("unknown variant `{}`, ", variant);
    if (count == 0) return out + "there are no variants";
    out += "expected ";
    if (count == 1) return out + fmt::format("`{}`", allowed[0]);
    if (count == 2) return out + fmt::format("`{}` or `{}`", allowed[0], allowed[1]);
    out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", allowed[i]);
    }
    return out;
}

namespace {

// Decodes one code point of valid UTF-8 starting at `i`, advancing `i`.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII in the next
    // test.
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and the mask below strips its length
    // bits. For é, bytes C3 A9, one byte follows: C3 & 1F is 3, and (3 << 6) | 29 gives E9.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0   ? byte
                  : extra == 1 ? byte & 0x1F
                  : extra == 2 ? byte & 0x0F
                               : byte & 0x07;
    ++i;
    // The size check ends the loop at the end of the text even if the lead byte announced more.
    for (; extra > 0 && i < text.size(); --extra, ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return cp;
}

bool prints_as_itself(char32_t cp) {
    // Must come before the switch, which turns down space separators, the category the plain space
    // belongs to.
    if (cp == U' ') return true;
    // Combining marks would attach to the character before them, even to the opening quotation
    // mark, so they are escaped.
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) return false;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string quote_for_message(std::string_view text) {
    std::string out = "\"";
    // There is no step here because next_code_point moves `i` past at least one byte. The
    // `continue` statements in the switch go straight to the next character.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = next_code_point(text, i);
        switch (cp) {
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\0':
                out += "\\0";
                continue;
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            default:
                break;
        }
        // ASCII is settled by range, which leaves out control characters and 0x7F; only the rest
        // needs the Unicode tables.
        if (cp < 0x80 ? (cp >= 0x20 && cp < 0x7F) : prints_as_itself(cp)) {
            // Copies the source bytes of this code point, so nothing has to be encoded again.
            out.append(text.substr(start, i - start));
        } else {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        }
    }
    out += '"';
    return out;
}

}  // namespace quillet::json
