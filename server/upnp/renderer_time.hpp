#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Positions as UPnP AVTransport writes them ("H:MM:SS"). Pure; any thread.
namespace quillet::upnp {

// "1:02:03" for 3723456 ms: whole seconds, hours unpadded; a negative value counts as 0.
std::string renderer_time(std::int64_t ms);

// Milliseconds of a RelTime text: the first three ":" fields as decimal numbers (fractions kept),
// later fields ignored; 0 for fewer than three fields or a field that is not a number
// ("NOT_IMPLEMENTED"). Saturates at the 64-bit range.
std::int64_t renderer_time_ms(std::string_view text);

}  // namespace quillet::upnp
