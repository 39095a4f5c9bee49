/*
 * Decodes in one pass from left to right, so decoded bytes are not examined again: "%2541" gives
 * "%41".
 */
#include "core/text/percent.hpp"

#include "core/text/hex.hpp"

namespace quillet::text {

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The bound in the second branch keeps both digit reads inside the text; a "%" too near
        // the end is copied.
        if (c == '+' && plus_is_space) {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
                   hex_digit_value(text[i + 2]) >= 0) {
            bytes +=
                static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

}  // namespace quillet::text
