/*
 * Counts the processors in this process's affinity mask, or takes the hardware count when the mask
 * cannot be read.
 */
#include "server/scanner/usable_processors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quillet::scanner {

unsigned usable_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    unsigned cores = std::thread::hardware_concurrency();
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    // hardware_concurrency may give 0 when the count is unknown.
    return std::max(1u, cores);
}

}  // namespace quillet::scanner
