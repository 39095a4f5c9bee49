#pragma once

#include <string>

namespace quillet::host {

// The machine's name as the `hostname` command prints it, trimmed; "Quillet" when the command
// cannot be run or prints nothing usable.
std::string host_name();

}  // namespace quillet::host
