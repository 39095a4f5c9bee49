#pragma once

#include <cstdint>
#include <string>

// What the librarian's admin pages show about albums and files.
namespace quillet::catalogue::admin {

// The short quality label of a bit depth and a sample rate in Hz: the bits, a slash and the rate
// in kHz, whole when it is whole (24/96, 0/0), else with one decimal (16/44.1, 24/352.8).
std::string quality(std::int64_t bits, std::int64_t rate);

}  // namespace quillet::catalogue::admin
