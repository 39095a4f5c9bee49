#include "core/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/text/utf8.hpp"

namespace quillet::json {

void Writer::integer(std::int64_t value) {
    std::array<char, 24> buffer;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), end);
}

void Writer::unsigned_integer(std::uint64_t value) {
    std::array<char, 24> buffer;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), end);
}

void Writer::number(double value) {
    if (!std::isfinite(value)) {
        null();
        return;
    }
    append_double(out_, value);
}

namespace {

// Bytes that need an escape: the quotation mark, the backslash and control characters; bytes
// from 0x80 on ('8') start a multi-byte sequence, checked so that no ill-formed UTF-8 is written.
constexpr std::array<char, 256> make_escape_table() {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    for (int c = 0x80; c < 0x100; ++c)
        table[c] = '8';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr auto escape_table = make_escape_table();

}  // namespace

void Writer::string(std::string_view text) {
    out_.reserve(out_.size() + text.size() + 2);
    out_ += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char escape = escape_table[static_cast<unsigned char>(text[i])];
        if (escape == 0) continue;
        if (escape == '8') {
            // A well-formed sequence is copied as it is; an ill-formed one becomes U+FFFD, so
            // that a reader never sees bytes that are not UTF-8 whatever a caller passed in.
            const text::CodePoint c = text::next_code_point(text, i);
            if (!c.valid) {
                out_.append(text.data() + start, i - start);
                text::append_utf8(out_, c.value);
                start = i + c.length;
            }
            i += c.length - 1;
            continue;
        }
        out_.append(text.data() + start, i - start);
        out_ += '\\';
        if (escape == 'u') {
            static constexpr char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(text[i]);
            out_ += "u00";
            out_ += hex[byte >> 4];
            out_ += hex[byte & 0xF];
        } else {
            out_ += escape;
        }
        start = i + 1;
    }
    out_.append(text.data() + start, text.size() - start);
    out_ += '"';
}

void Writer::key(std::string_view plain_key) {
    out_ += '"';
    out_ += plain_key;
    out_ += "\":";
}

void append_double(std::string& out, double value) {
    // Take the shortest round-trip digits and the decimal exponent from the scientific form,
    // then lay them out: positional for 1e-5 <= |v| < 1e16, scientific otherwise.
    std::array<char, 32> sci;
    auto [sci_end, ec] =
        std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific);
    const char* p = sci.data();
    if (*p == '-') {
        out += '-';
        ++p;
    }
    const char* e = static_cast<const char*>(std::memchr(p, 'e', sci_end - p));
    std::array<char, 20> digits;
    int length = 0;
    for (const char* q = p; q < e; ++q) {
        if (*q != '.') digits[length++] = *q;
    }
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), sci_end, exponent);
    if (length == 1 && digits[0] == '0') {
        out += "0.0";
        return;
    }
    const int point = exponent + 1;  // digits before the decimal point
    if (length <= point && point <= 16) {
        out.append(digits.data(), length);
        out.append(point - length, '0');
        out += ".0";
    } else if (0 < point && point <= 16) {
        out.append(digits.data(), point);
        out += '.';
        out.append(digits.data() + point, length - point);
    } else if (-5 < point && point <= 0) {
        out += "0.";
        out.append(-point, '0');
        out.append(digits.data(), length);
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits.data() + 1, length - 1);
        }
        out += 'e';
        std::array<char, 8> exp_text;
        auto [exp_end, exp_ec] =
            std::to_chars(exp_text.data(), exp_text.data() + exp_text.size(), point - 1);
        out.append(exp_text.data(), exp_end);
    }
}

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

}  // namespace quillet::json
