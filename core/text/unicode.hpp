#pragma once

#include <string>
#include <string_view>

// Unicode rules over valid UTF-8 text, backed by ICU.
namespace quillet::text {

// Removes leading and trailing characters with the White_Space property.
std::string_view trim(std::string_view text);

// Maps each code point on its own by its full case mapping (one character may become several);
// no context rules such as the final sigma.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool is_alphabetic(char32_t code_point);   // the Alphabetic property
bool is_white_space(char32_t code_point);  // the White_Space property
bool is_numeric(char32_t code_point);      // general category Nd, Nl or No

// The alphabetic and numeric characters of `text`, in order, each lower-cased by its full mapping;
// everything else is dropped. Used to compare titles and names.
std::string normalize(std::string_view text);

}  // namespace quillet::text
