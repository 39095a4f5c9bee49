#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::json {

// Syntax: the text is not well-formed JSON. Eof: the text ended early. Data: well-formed JSON
// that does not fit the record being read.
enum class ErrorCategory { syntax, eof, data };

// One failure of a reader. `line` is 0 when the failure carries no position.
struct ReadError {
    std::string path;  // "trackIds[2]", "edit.artists[0]"; empty when none is written
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    ErrorCategory category = ErrorCategory::data;

    // The message with its position: "expected `,` or `}` at line 1 column 9".
    std::string message_with_position() const;
    // The path, ": " and the message with its position; the path part is left out when empty.
    std::string to_string() const;
};

// The fixed texts of malformed JSON.
enum class SyntaxCode {
    eof_while_parsing_list,
    eof_while_parsing_object,
    eof_while_parsing_string,
    eof_while_parsing_value,
    expected_colon,
    expected_list_comma_or_end,
    expected_object_comma_or_end,
    expected_some_ident,
    expected_some_value,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_unicode_code_point,
    control_character_while_parsing_string,
    key_must_be_a_string,
    lone_leading_surrogate_in_hex_escape,
    trailing_comma,
    trailing_characters,
    unexpected_end_of_hex_escape,
    recursion_limit_exceeded,
};

std::string_view syntax_text(SyntaxCode code);
ErrorCategory syntax_category(SyntaxCode code);

// What a reader found where it expected something else, as the messages describe it:
// null, boolean `true`, integer `5`, floating point `1.5`, string "x", sequence, map.
struct Unexpected {
    enum class Kind {
        null,
        boolean,
        unsigned_integer,
        signed_integer,
        floating,
        string,
        sequence,
        map
    };
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string_view text;

    std::string describe() const;
};

// "invalid type: {found}, expected {expected}"
std::string invalid_type_message(const Unexpected& found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value_message(const Unexpected& found, std::string_view expected);
// "unknown variant `{}`, expected ..." listing the allowed texts.
template <class Range>
std::string unknown_variant_message(std::string_view variant, const Range& allowed);
std::string unknown_variant_message(std::string_view variant, const std::string_view* allowed,
                                    std::size_t count);

template <class Range>
std::string unknown_variant_message(std::string_view variant, const Range& allowed) {
    return unknown_variant_message(variant, std::data(allowed), std::size(allowed));
}

// A text in double quotes with the quotation mark, the backslash and characters that do not
// print shown as escapes, as messages quote a string that was found.
std::string quote_for_message(std::string_view text);

}  // namespace quillet::json
