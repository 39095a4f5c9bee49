#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::text {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence by U+FFFD
// (the same substitution as the Unicode recommendation and WHATWG).
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// One step of decoding: the code point that starts at `offset` (< bytes.size()) and its length in
// bytes; an ill-formed sequence gives valid == false and the length of its maximal invalid subpart.
struct CodePoint {
    char32_t value;
    std::size_t length;
    bool valid;
};
CodePoint next_code_point(std::string_view bytes, std::size_t offset);

// Appends the UTF-8 form of one code point (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillet::text
