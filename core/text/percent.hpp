#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// "%XX" (either case) to its byte; a "%" without two hex digits stays as it is. With
// `plus_is_space`, "+" is a space (form encoding of query strings); otherwise it stays. The
// result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text, bool plus_is_space = false);

}  // namespace quillet::text
