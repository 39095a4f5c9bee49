/*
 * Folds only A to Z, byte by byte, so the locale has no influence and the bytes of non-ASCII
 * characters stay unchanged.
 */
#include "core/text/ascii.hpp"

#include <algorithm>

namespace quillet::text {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Texts of different lengths compare unequal.
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

}  // namespace quillet::text
