#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::log {

// The most bytes of one outside value that a log line shows.
inline constexpr std::size_t escaped_value_limit = 1024;

// A value that comes from outside the server (a client's text, a file name, a peer's error text)
// as a log line may show it: every control character (U+0000 to U+001F, U+007F to U+009F) and
// every byte that is not part of well-formed UTF-8 is written as an escape ("\n", "\r", "\t",
// "\x1b", "\u009b"), and a backslash as "\\", so that the value can neither end the line nor
// drive a terminal. A value longer than `escaped_value_limit` bytes is cut between two characters
// and followed by " ... (N bytes)", N being its whole length. Pure; any thread.
std::string escaped(std::string_view value);

}  // namespace quillet::log
