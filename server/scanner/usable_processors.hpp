#pragma once

namespace quillet::scanner {

// The processors this process may run on (a NAS container is often given a few of the
// machine's), at least one.
unsigned usable_processors();

}  // namespace quillet::scanner
