#pragma once

#include <string>
#include <string_view>

// Letter case of protocol texts (header names, host names, tokens), where only ASCII letters
// have a case.
namespace quillet::text {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view text);

}  // namespace quillet::text
