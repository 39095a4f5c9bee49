#pragma once

#include <string>
#include <string_view>

// Text compared as Unicode canonical equivalence: a precomposed letter equals the same letter
// written with a combining mark. Backed by ICU's NFC normaliser.
namespace quillet::kit {

// The NFC form of UTF-8 text (ill-formed sequences become U+FFFD).
std::string to_nfc(std::string_view text);

// True when the text is already in NFC (every ASCII text is).
bool is_nfc(std::string_view text);

// True when the two texts have the same NFC form.
bool canonically_equal(std::string_view a, std::string_view b);

}  // namespace quillet::kit
