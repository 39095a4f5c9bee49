/*
 * Reads JSON text in a single forward pass, with one cursor shared by the typed readers, the
 * container steps and the skipping code. A reader skips whitespace, looks at the next byte to
 * choose a route, takes bytes by moving the cursor, and returns false once a failure has been
 * recorded. Where a failure is reported depends on where the cursor stands at that moment, so the
 * order of taking bytes and failing matters throughout. For a container, the caller drives
 * next_element or next_key until has_next is false and then calls end_array or end_object, which
 * take the closing bracket.
 */
#include "core/json/parser.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/json/string_scan.hpp"
#include "core/text/wire_texts.hpp"

namespace quillet::json {

// Copies just the value that kind selects; the other value fields of the result keep their
// defaults, so a reader of it must look at its kind first.
Unexpected Number::as_unexpected() const {
    Unexpected found;
    switch (kind) {
        case Kind::unsigned_integer:
            found.kind = Unexpected::Kind::unsigned_integer;
            found.unsigned_value = unsigned_value;
            break;
        case Kind::signed_integer:
            found.kind = Unexpected::Kind::signed_integer;
            found.signed_value = signed_value;
            break;
        case Kind::floating:
            found.kind = Unexpected::Kind::floating;
            found.float_value = float_value;
            break;
    }
    return found;
}

namespace {

// Takes an int so that the -1 from peek() at the end of the text can be passed straight in and
// simply counts as no digit.
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int Parser::peek_after_whitespace() {
    while (index_ < input_.size()) {
        const char c = input_[index_];
        // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1
        // that marks the end. The byte itself is not taken.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++index_;
    }
    return -1;
}

// ----- failures

void Parser::set_position(ReadError& error, std::size_t at) const {
    const std::string_view before = input_.substr(0, at);
    const std::size_t last_newline = before.rfind('\n');
    const std::size_t start_of_line = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    // Counting up to the start of the line is enough, because no newline lies between there and
    // `at`.
    error.line = 1 + static_cast<std::size_t>(
                         std::count(before.begin(), before.begin() + start_of_line, '\n'));
    error.column = at - start_of_line;
}

// Joins the segments into text such as "a[2].b": an index attaches directly to what precedes it,
// while keys and unknown segments are separated by dots. An unknown segment below a readable key
// shows as "a.?".
std::string Parser::render_path() const {
    const bool only_unknown = std::all_of(path_.begin(), path_.end(), [](const Segment& s) {
        return s.kind == Segment::Kind::unknown;
    });
    // A path made up solely of unknown segments, or an empty one, tells the user nothing and
    // becomes an empty string.
    if (only_unknown) return {};
    std::string out;
    const char* separator = "";
    for (const Segment& segment : path_) {
        if (segment.kind == Segment::Kind::index) {
            out += '[';
            out += std::to_string(segment.index);
            out += ']';
        } else {
            out += separator;
            out += segment.kind == Segment::Kind::key ? segment.key : "?";
        }
        // Set after the first segment of either kind, so a path never starts with a dot but a key
        // after a leading index still gets one, as in "[0].b".
        separator = ".";
    }
    return out;
}

bool Parser::fail_with(std::string message, ErrorCategory category, std::size_t at) {
    // The first failure wins. Callers that unwind may fail again, and the later message must not
    // replace the original cause.
    if (error_) return false;
    ReadError error;
    error.path = render_path();
    error.message = std::move(message);
    error.category = category;
    set_position(error, at);
    error_ = std::move(error);
    error_placed_ = true;
    return false;
}

bool Parser::fail_here(SyntaxCode code) {
    // index_ is the number of bytes taken, which set_position reads as the last byte taken.
    return fail_with(std::string(syntax_text(code)), syntax_category(code), index_);
}

bool Parser::fail_at_peek(SyntaxCode code) {
    // Adding one points at the byte still in front. At the end of the text there is none, so the
    // clamp falls back to the last byte and keeps the position within the input.
    return fail_with(std::string(syntax_text(code)), syntax_category(code),
                     std::min(input_.size(), index_ + 1));
}

// Records a failure about the meaning of a value that was well formed. The path is rendered now,
// because the caller may pop its segments before the position is filled in by place_failure.
bool Parser::fail_data(std::string message) {
    if (error_) return false;
    ReadError error;
    error.path = render_path();
    error.message = std::move(message);
    error.category = ErrorCategory::data;
    error_ = std::move(error);
    error_placed_ = false;
    return false;
}

void Parser::place_failure() {
    // A failure that already has a position keeps it, so this can be called at several levels
    // while unwinding and just the first call has an effect.
    if (!error_ || error_placed_) return;
    set_position(*error_, index_);
    error_placed_ = true;
}

// Expects the cursor on the first byte of a value, after whitespace. A scalar is read in full,
// both to describe it and to move the position to its end; if it turns out to be malformed, the
// syntax failure is reported instead of the type mismatch. Arrays and objects are named without
// being taken.
bool Parser::fail_invalid_type(std::string_view expected) {
    Unexpected found;
    std::string text;
    switch (peek()) {
        case 'n':
            eat();
            if (!parse_ident("ull")) return false;
            found.kind = Unexpected::Kind::null;
            break;
        case 't':
            eat();
            if (!parse_ident("rue")) return false;
            found.kind = Unexpected::Kind::boolean;
            found.boolean = true;
            break;
        case 'f':
            eat();
            if (!parse_ident("alse")) return false;
            found.kind = Unexpected::Kind::boolean;
            break;
        case '"':
            eat();
            if (!parse_string_body(text)) return false;
            found.kind = Unexpected::Kind::string;
            found.text = text;
            break;
        case '[':
            found.kind = Unexpected::Kind::sequence;
            break;
        case '{':
            found.kind = Unexpected::Kind::map;
            break;
        default: {
            // A byte that can't begin a JSON value is a syntax failure, not a wrong type.
            if (peek() != '-' && !is_digit(peek()))
                return fail_at_peek(SyntaxCode::expected_some_value);
            // Remembered before the sign is taken, because a float is later converted from the raw
            // text starting here, minus included.
            const std::size_t start = index_;
            const bool positive = peek() != '-';
            if (!positive) eat();
            Number number;
            if (!parse_number_body(positive, start, number)) return false;
            found = number.as_unexpected();
            break;
        }
    }
    fail_data(invalid_type_message(found, expected));
    // Placed at once, while the cursor stands right behind the scalar that was just read.
    place_failure();
    return false;
}

bool Parser::enter_container() {
    // The count goes up before the test, so 127 open containers pass and the next one fails. It
    // also stays raised after a refusal; leave_container is what lowers it.
    if (++depth_ >= max_depth) return fail_at_peek(SyntaxCode::recursion_limit_exceeded);
    return true;
}

// ----- scalars

bool Parser::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_value);
        if (input_[index_++] != expected) return fail_here(SyntaxCode::expected_some_ident);
    }
    return true;
}

// The decoded text is appended to `out` by parse_string_body, so existing content is kept in front
// of it.
bool Parser::read_string(std::string& out) {
    const int c = peek_after_whitespace();
    if (c < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_value);
    if (c != '"') return fail_invalid_type("a string");
    eat();
    return parse_string_body(out);
}

bool Parser::read_bool(bool& out, std::string_view expected) {
    const int c = peek_after_whitespace();
    if (c < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_value);
    if (c == 't') {
        eat();
        // Written before the remaining letters are checked, so `out` may have changed even when
        // the call fails.
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        eat();
        out = false;
        return parse_ident("alse");
    }
    return fail_invalid_type(expected);
}

bool Parser::read_null_if_present(bool& was_null) {
    // No other JSON value begins with n, so this one byte decides. At the end of the text was_null
    // is false and the call succeeds, which leaves reporting the missing value to the reader that
    // follows.
    was_null = peek_after_whitespace() == 'n';
    if (!was_null) return true;
    eat();
    return parse_ident("ull");
}

bool Parser::read_number(Number& out, std::string_view expected) {
    const int c = peek_after_whitespace();
    if (c < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_value);
    // Taken before the sign for the same reason as in fail_invalid_type: finish_float converts the
    // text from here on.
    const std::size_t start = index_;
    if (c == '-') {
        eat();
        return parse_number_body(false, start, out);
    }
    if (is_digit(c)) return parse_number_body(true, start, out);
    return fail_invalid_type(expected);
}

namespace {

// Narrows an integer to the requested type and leaves `out` untouched when it doesn't fit. The
// caller must have ruled out the floating kind, since anything not unsigned is treated as signed
// here.
template <class Int>
bool fits(const Number& number, Int& out) {
    if (number.kind == Number::Kind::unsigned_integer) {
        // Comparing as 64-bit unsigned avoids mixing signs: 4294967295 fits a 32-bit unsigned
        // target, 4294967296 does not.
        if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(number.unsigned_value);
        return true;
    }
    // The signed kind is produced for negative numbers alone, so an unsigned target refuses it
    // without looking at the value.
    if constexpr (std::is_signed_v<Int>) {
        if (number.signed_value < std::numeric_limits<Int>::min()) return false;
        out = static_cast<Int>(number.signed_value);
        return true;
    } else {
        return false;
    }
}

}  // namespace

// Separates two mistakes: a number of the float kind, such as 1.0 or -0, has the wrong type, while
// an integer outside the range of Int has the wrong value. Because the integer kinds depend on how
// the number is written, 1.0 is refused even though it is whole.
template <class Int>
static bool read_integer(Parser& parser, Int& out, std::string_view expected) {
    Number number;
    if (!parser.read_number(number, expected)) return false;
    if (number.kind == Number::Kind::floating) {
        parser.fail_data(invalid_type_message(number.as_unexpected(), expected));
    } else if (!fits(number, out)) {
        parser.fail_data(invalid_value_message(number.as_unexpected(), expected));
    } else {
        return true;
    }
    // The number has been taken in full, so the position is its last byte.
    parser.place_failure();
    return false;
}

bool Parser::read_i64(std::int64_t& out) {
    return read_integer(*this, out, text::wire_i64);
}
bool Parser::read_u64(std::uint64_t& out) {
    return read_integer(*this, out, text::wire_u64);
}
bool Parser::read_u32(std::uint32_t& out) {
    return read_integer(*this, out, text::wire_u32);
}

// Accepts all three kinds. Integers are converted to double, which rounds those too large to be
// held exactly, beyond 2^53.
bool Parser::read_f64(double& out) {
    Number number;
    if (!read_number(number, text::wire_f64)) return false;
    switch (number.kind) {
        case Number::Kind::unsigned_integer:
            out = static_cast<double>(number.unsigned_value);
            break;
        case Number::Kind::signed_integer:
            out = static_cast<double>(number.signed_value);
            break;
        case Number::Kind::floating:
            out = number.float_value;
            break;
    }
    return true;
}

// ----- numbers

bool Parser::parse_number_body(bool positive, std::size_t start, Number& out) {
    if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_value);
    const char first = input_[index_++];
    std::uint64_t significand = 0;
    if (first == '0') {
        // JSON allows no leading zeros, so 01 fails at the 1, while 0, 0.5 and 0e3 go on.
        if (is_digit(peek())) return fail_at_peek(SyntaxCode::invalid_number);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        while (is_digit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            // Checks before multiplying, so the unsigned arithmetic can't wrap. The maximum is
            // 18446744073709551615: with 1844674407370955161 gathered so far, a 5 gives a limit of
            // 1844674407370955161 and is accepted, a 6 lowers the limit by one and switches to a
            // float.
            if (significand > (max - digit) / 10) {
                // Too long for 64 bits: the rest is read as a float.
                while (is_digit(peek()))
                    eat();
                if (peek() == '.') return parse_decimal(positive, start, false, out);
                if (peek() == 'e' || peek() == 'E')
                    return parse_exponent(positive, start, false, out);
                return finish_float(positive, start, false, out);
            }
            eat();
            significand = significand * 10 + digit;
        }
    } else {
        return fail_here(SyntaxCode::invalid_number);
    }
    const bool zero = significand == 0;
    if (peek() == '.') return parse_decimal(positive, start, zero, out);
    if (peek() == 'e' || peek() == 'E') return parse_exponent(positive, start, zero, out);
    if (positive) {
        out.kind = Number::Kind::unsigned_integer;
        out.unsigned_value = significand;
        return true;
    }
    // -0 and values below the signed range become floats.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    if (negated >= 0) {
        out.kind = Number::Kind::floating;
        out.float_value = -static_cast<double>(significand);
    } else {
        out.kind = Number::Kind::signed_integer;
        out.signed_value = negated;
    }
    return true;
}

bool Parser::parse_decimal(bool positive, std::size_t start, bool zero_significand, Number& out) {
    eat();  // '.'
    bool any_digit = false;
    while (is_digit(peek())) {
        // Stays true only while every digit is zero, as in 0.00. The flag later separates a real
        // zero from a value too small or too large for a double.
        zero_significand = zero_significand && peek() == '0';
        any_digit = true;
        eat();
    }
    // At least one digit must follow the point, so "1." is an early end at the end of the text,
    // and "1.x" an invalid number placed at the x.
    if (!any_digit) {
        return fail_at_peek(peek() < 0 ? SyntaxCode::eof_while_parsing_value
                                       : SyntaxCode::invalid_number);
    }
    if (peek() == 'e' || peek() == 'E')
        return parse_exponent(positive, start, zero_significand, out);
    return finish_float(positive, start, zero_significand, out);
}

// Checks the exponent and gathers it just far enough to catch values beyond 32 bits. Smaller ones
// are left to finish_float, which reads the exponent from the text again.
bool Parser::parse_exponent(bool positive, std::size_t start, bool zero_significand, Number& out) {
    eat();  // 'e'
    bool positive_exponent = true;
    if (peek() == '+') {
        eat();
    } else if (peek() == '-') {
        eat();
        positive_exponent = false;
    }
    if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_value);
    const char first = input_[index_++];
    if (!is_digit(first)) return fail_here(SyntaxCode::invalid_number);
    std::int32_t exponent = first - '0';
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    while (is_digit(peek())) {
        const std::int32_t digit = peek() - '0';
        eat();
        if (exponent > (max - digit) / 10) {
            // An exponent beyond 32 bits: infinity is refused, zero is zero.
            if (!zero_significand && positive_exponent)
                return fail_here(SyntaxCode::number_out_of_range);
            while (is_digit(peek()))
                eat();
            out.kind = Number::Kind::floating;
            // The sign survives, so a negative number that shrinks to nothing gives -0.0.
            out.float_value = positive ? 0.0 : -0.0;
            return true;
        }
        exponent = exponent * 10 + digit;
    }
    return finish_float(positive, start, zero_significand, out);
}

// Converts the text from `start` to the cursor, sign included, so the callers must have taken the
// whole number and checked its grammar first.
bool Parser::finish_float(bool positive, std::size_t start, bool zero_significand, Number& out) {
    const char* first = input_.data() + start;
    const char* last = input_.data() + index_;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    out.kind = Number::Kind::floating;
    // from_chars reports this for results too large and too small alike and leaves `value`
    // unchanged, so the code has to tell the two apart: too large is a failure, too small becomes
    // zero.
    if (ec == std::errc::result_out_of_range) {
        if (zero_significand) {
            value = 0;
        } else {
            // Out of range either way: decide by the decimal magnitude of the text.
            const std::string_view text(first, last - first);
            const std::size_t e = text.find_first_of("eE");
            long long magnitude = 0;
            if (e != std::string_view::npos) {
                long long exponent = 0;
                // from_chars accepts a minus but not a plus, so a plus is stepped over. Reading
                // text[e + 1] is within bounds because parse_exponent demanded a digit, and the
                // exponent is known to fit 32 bits.
                std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                                text.data() + text.size(), exponent);
                magnitude = exponent;
            }
            const std::string_view mantissa = text.substr(0, e);
            const std::size_t point = mantissa.find('.');
            const std::size_t nonzero = mantissa.find_first_of("123456789");
            const std::size_t integer_end =
                point == std::string_view::npos ? mantissa.size() : point;
            // Adds where the first nonzero digit stands relative to the point. For 123.4e400 that
            // is 3, giving 403, which is refused. For 0.001e-400 the digit is at 4 and the point
            // at 1, so -(4 - 1 - 1) = -2 gives -402, and the result is zero. A nonzero digit
            // exists here, because an all-zero significand was handled above.
            magnitude += nonzero < integer_end ? static_cast<long long>(integer_end - nonzero)
                                               : -static_cast<long long>(nonzero - integer_end - 1);
            if (magnitude > 0) return fail_here(SyntaxCode::number_out_of_range);
            value = 0;
        }
        if (!positive) value = -0.0;
    } else if (std::isinf(value)) {
        return fail_here(SyntaxCode::number_out_of_range);
    }
    out.float_value = value;
    return true;
}

// ----- strings

bool Parser::parse_string_body(std::string& out) {
    // Start of the plain text not yet copied. Runs between escapes are appended as whole chunks,
    // and after an escape this moves behind it.
    std::size_t start = index_;
    bool valid_utf8 = true;
    for (;;) {
        index_ = find_string_special(input_, index_);
        if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_string);
        const char c = input_[index_];
        const std::string_view chunk = input_.substr(start, index_ - start);
        if (c == '"' || c == '\\') {
            // Bad UTF-8 is only remembered here and reported at the closing quote. An escape or
            // control character failing later in the same string is therefore reported in its
            // place, and the bad bytes are already in `out` by then.
            valid_utf8 = valid_utf8 && is_valid_utf8_chunk(chunk);
            out.append(chunk);
        }
        if (c == '"') {
            ++index_;
            if (!valid_utf8) return fail_here(SyntaxCode::invalid_unicode_code_point);
            return true;
        }
        // Takes the special byte, so a control character is reported at its own position and
        // parse_escape starts behind the backslash.
        ++index_;
        if (c != '\\') return fail_here(SyntaxCode::control_character_while_parsing_string);
        if (!parse_escape(out)) return false;
        start = index_;
    }
}

namespace {

// Encodes as UTF-8 in one to four bytes, six bits in each continuation byte: 0xE9 becomes C3 A9.
// It does not check for surrogates or values above 0x10FFFF; parse_unicode_escape passes neither.
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Appends the character that the escape stands for. The backslash has been taken already, and the
// byte after it is taken before the choice, so an unknown escape is reported at that byte.
bool Parser::parse_escape(std::string& out) {
    if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_string);
    switch (input_[index_++]) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return parse_unicode_escape(out);
        default:
            return fail_here(SyntaxCode::invalid_escape);
    }
}

bool Parser::decode_hex_escape(std::uint16_t& out) {
    // The subtraction is unsigned and relies on the cursor not being past the end. Moving to the
    // end first places the failure at the last byte of the text.
    if (input_.size() - index_ < 4) {
        index_ = input_.size();
        return fail_here(SyntaxCode::eof_while_parsing_string);
    }
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(input_[index_ + i]);
        if (digit < 0) {
            // All four bytes are taken even when an earlier one is the bad digit, so the position
            // is that of the fourth.
            index_ += 4;
            return fail_here(SyntaxCode::invalid_escape);
        }
        value = value * 16 + digit;
    }
    index_ += 4;
    out = static_cast<std::uint16_t>(value);
    return true;
}

// Code points above 0xFFFF arrive as two escapes, each holding ten bits, and are joined before
// encoding. A trailing surrogate in first place is refused, since nothing before it could complete
// the pair.
bool Parser::parse_unicode_escape(std::string& out) {
    std::uint16_t first = 0;
    if (!decode_hex_escape(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF)
        return fail_here(SyntaxCode::lone_leading_surrogate_in_hex_escape);
    if (first < 0xD800 || first > 0xDBFF) {
        append_code_point(out, first);
        return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (const char expected : {'\\', 'u'}) {
        if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_string);
        if (input_[index_++] != expected)
            return fail_here(SyntaxCode::unexpected_end_of_hex_escape);
    }
    std::uint16_t second = 0;
    if (!decode_hex_escape(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF)
        return fail_here(SyntaxCode::lone_leading_surrogate_in_hex_escape);
    // For D83D followed by DE00, the parts are 0x3D << 10 = 0xF400 and 0x200; together with
    // 0x10000 they give 0x1F600.
    append_code_point(out, 0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                                      static_cast<std::uint32_t>(second - 0xDC00)));
    return true;
}

// ----- arrays and objects

bool Parser::next_element(bool& first, bool& has_next) {
    int c = peek_after_whitespace();
    if (c == ']') {
        has_next = false;
        return true;
    }
    if (c == ',' && !first) {
        eat();
        c = peek_after_whitespace();
    } else if (c >= 0) {
        // With `first` still set, a byte other than the closing bracket is accepted here, even a
        // comma. In "[,1]" it is the reader of the element that fails.
        if (!first) return fail_at_peek(SyntaxCode::expected_list_comma_or_end);
        first = false;
    } else {
        return fail_at_peek(SyntaxCode::eof_while_parsing_list);
    }
    // The closing bracket is seen here only after a comma was taken, because without one the
    // function has already returned.
    if (c == ']') return fail_at_peek(SyntaxCode::trailing_comma);
    if (c < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_value);
    has_next = true;
    return true;
}

bool Parser::next_key(bool& first, bool& has_next, std::string& key) {
    // A failure before the key is known belongs to no readable key.
    push_unknown();
    int c = peek_after_whitespace();
    if (c == '}') {
        pop_path();
        has_next = false;
        return true;
    }
    if (c == ',' && !first) {
        eat();
        c = peek_after_whitespace();
    } else if (c >= 0) {
        if (!first) return fail_at_peek(SyntaxCode::expected_object_comma_or_end);
        first = false;
    } else {
        return fail_at_peek(SyntaxCode::eof_while_parsing_object);
    }
    if (c == '"') {
        eat();
        // Needed because parse_string_body appends, and callers may pass the same buffer for each
        // key.
        key.clear();
        if (!parse_string_body(key)) return false;
        pop_path();
        has_next = true;
        return true;
    }
    if (c == '}') return fail_at_peek(SyntaxCode::trailing_comma);
    if (c < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_value);
    return fail_at_peek(SyntaxCode::key_must_be_a_string);
}

bool Parser::expect_colon() {
    const int c = peek_after_whitespace();
    if (c == ':') {
        eat();
        return true;
    }
    return fail_at_peek(c < 0 ? SyntaxCode::eof_while_parsing_object : SyntaxCode::expected_colon);
}

// Takes the closing bracket once the caller wants no more elements. When elements are left over,
// the comma is taken to see what follows: "[1,]" has a trailing comma, "[1,2]" read as one element
// has trailing characters.
bool Parser::end_array() {
    const int c = peek_after_whitespace();
    if (c == ']') {
        eat();
        return true;
    }
    if (c == ',') {
        eat();
        return fail_at_peek(peek_after_whitespace() == ']' ? SyntaxCode::trailing_comma
                                                           : SyntaxCode::trailing_characters);
    }
    return fail_at_peek(c < 0 ? SyntaxCode::eof_while_parsing_list
                              : SyntaxCode::expected_list_comma_or_end);
}

bool Parser::end_object() {
    const int c = peek_after_whitespace();
    if (c == '}') {
        eat();
        return true;
    }
    // The comma is not taken and what follows it is not examined, so the position is that of the
    // comma.
    if (c == ',') return fail_at_peek(SyntaxCode::trailing_comma);
    return fail_at_peek(c < 0 ? SyntaxCode::eof_while_parsing_object
                              : SyntaxCode::trailing_characters);
}

// Best effort that records nothing itself. It moves the cursor so that a later place_failure lands
// behind the bracket or, after a comma, at the end of the whitespace that follows it.
void Parser::settle_array_after_failure() {
    const int c = peek_after_whitespace();
    if (c == ']') {
        eat();
    } else if (c == ',') {
        eat();
        peek_after_whitespace();
    }
}

void Parser::settle_object_after_failure() {
    if (peek_after_whitespace() == '}') eat();
}

bool Parser::finish() {
    if (peek_after_whitespace() >= 0) return fail_at_peek(SyntaxCode::trailing_characters);
    return true;
}

// ----- skipping

bool Parser::skip_string_body() {
    for (;;) {
        index_ = find_string_special(input_, index_);
        if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_string);
        const char c = input_[index_];
        if (c == '"') {
            ++index_;
            return true;
        }
        if (c != '\\') return fail_here(SyntaxCode::control_character_while_parsing_string);
        ++index_;
        if (index_ >= input_.size()) return fail_here(SyntaxCode::eof_while_parsing_string);
        switch (input_[index_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                std::uint16_t ignored = 0;
                if (!decode_hex_escape(ignored)) return false;
                break;
            }
            default:
                return fail_here(SyntaxCode::invalid_escape);
        }
    }
}

// Checks the grammar alone, with any minus already taken. No value is computed, so an exponent
// such as 1e999 passes here although read_number refuses it.
bool Parser::skip_number() {
    const int first = peek();
    if (first >= 0) eat();
    if (first == '0') {
        if (is_digit(peek())) return fail_at_peek(SyntaxCode::invalid_number);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek()))
            eat();
    } else {
        return fail_here(SyntaxCode::invalid_number);
    }
    if (peek() == '.') {
        eat();
        bool any_digit = false;
        while (is_digit(peek())) {
            eat();
            any_digit = true;
        }
        if (!any_digit) return fail_at_peek(SyntaxCode::invalid_number);
    }
    if (peek() == 'e' || peek() == 'E') {
        eat();
        if (peek() == '+' || peek() == '-') eat();
        const int digit = peek();
        // Taken before the test, so that a wrong byte is the one reported.
        if (digit >= 0) eat();
        if (!is_digit(digit)) return fail_here(SyntaxCode::invalid_number);
        while (is_digit(peek()))
            eat();
    }
    return true;
}

// Each round of the outer loop takes one scalar or opening bracket, then the inner loop closes
// what ends there. For {"a":[1,2]} the stack grows to "{[", the 2 is followed by ] and }, and both
// are popped before returning. enter_container isn't used, so these levels don't count towards
// max_depth.
bool Parser::skip_value() {
    // Iterative, with the open brackets kept on a small stack of bytes, so that deep nesting
    // inside a skipped value costs one byte per level and no call stack.
    std::string open;
    for (;;) {
        const int c = peek_after_whitespace();
        bool opened = false;
        switch (c) {
            case -1:
                return fail_at_peek(SyntaxCode::eof_while_parsing_value);
            case 'n':
                eat();
                if (!parse_ident("ull")) return false;
                break;
            case 't':
                eat();
                if (!parse_ident("rue")) return false;
                break;
            case 'f':
                eat();
                if (!parse_ident("alse")) return false;
                break;
            case '-':
                eat();
                if (!skip_number()) return false;
                break;
            case '"':
                eat();
                if (!skip_string_body()) return false;
                break;
            case '[':
            case '{':
                eat();
                open += static_cast<char>(c);
                opened = true;
                break;
            default:
                if (!is_digit(c)) return fail_at_peek(SyntaxCode::expected_some_value);
                if (!skip_number()) return false;
                break;
        }
        // With nothing open, the value just taken was the whole value.
        if (open.empty()) return true;
        // Right after an opening bracket a comma is wrong but a closing one is fine, as in "[]".
        // After a complete value it is the other way round for a new element, which needs a comma
        // first.
        bool accept_comma = !opened;
        // Close every container that ends here; stop at a comma or at the next value.
        for (;;) {
            const char frame = open.back();
            const int next = peek_after_whitespace();
            if (next == ',' && accept_comma) {
                eat();
                break;
            }
            if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
                eat();
                open.pop_back();
                if (open.empty()) return true;
                // The container just closed is itself a complete value in the one around it, so a
                // comma may now follow.
                accept_comma = true;
                continue;
            }
            if (next < 0) {
                return fail_at_peek(frame == '[' ? SyntaxCode::eof_while_parsing_list
                                                 : SyntaxCode::eof_while_parsing_object);
            }
            if (accept_comma) {
                return fail_at_peek(frame == '[' ? SyntaxCode::expected_list_comma_or_end
                                                 : SyntaxCode::expected_object_comma_or_end);
            }
            break;
        }
        // Inside an object, the key and colon are taken here, so the next round of the outer loop
        // starts on the value just as it does in an array.
        if (open.back() == '{') {
            const int quote = peek_after_whitespace();
            if (quote < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_object);
            if (quote != '"') return fail_at_peek(SyntaxCode::key_must_be_a_string);
            eat();
            if (!skip_string_body()) return false;
            const int colon = peek_after_whitespace();
            if (colon < 0) return fail_at_peek(SyntaxCode::eof_while_parsing_object);
            if (colon != ':') return fail_at_peek(SyntaxCode::expected_colon);
            eat();
        }
    }
}

}  // namespace quillet::json
