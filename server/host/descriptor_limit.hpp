#pragma once

#include <expected>
#include <string>

namespace quillet::host {

// Raises the process's soft limit on open descriptors to its hard limit, so that many client
// connections do not lock out the catalogue, the music files or other clients. Call once at
// start-up. The error is the system's text.
std::expected<void, std::string> raise_descriptor_limit();

}  // namespace quillet::host
