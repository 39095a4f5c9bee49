#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The short texts that the views show for times and audio quality. No locale applies: the
// digits and the decimal point are always the same, whatever the user's settings.
namespace quillet::kit {

// The playing time of a duration, from its whole seconds s (the fraction dropped): "m:ss" below
// an hour ("0:00", "3:05", "59:59"), "h:mm:ss" from an hour on ("1:02:05", "100:00:00").
std::string clock(std::chrono::milliseconds duration);
// The same from seconds (1.999 s gives "0:01"); a value that is not finite counts as 0.
std::string clock(double seconds);

// The quality text of bits per sample and a sample rate in Hz: "16/44.1", "24/96", "16/11.0".
// The kilohertz part is whole when rate / 1000 is a whole number, else one decimal, rounded as
// "%.1f" rounds the double (11.025 gives 11.0, 22.05 gives 22.1).
std::string formatText(std::int64_t bits, std::int64_t rate);

}  // namespace quillet::kit
