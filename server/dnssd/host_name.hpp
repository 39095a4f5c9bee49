#pragma once

#include <string>

namespace quillet::dnssd {

// The machine's host name as the `hostname` command (found on the search path) prints it,
// trimmed; "Quillet" when the command cannot be run or prints nothing usable. Its exit status
// is not looked at. Waits for the command; never fails.
std::string host_name();

}  // namespace quillet::dnssd
