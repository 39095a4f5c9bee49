/*
 * Reads the descriptor limits and writes them back with the soft one equal to the hard one, which
 * a process may do without privilege.
 */
#include "server/host/descriptor_limit.hpp"

#include <sys/resource.h>
#include <cerrno>
#include <cstring>

namespace quillet::host {

std::expected<void, std::string> raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(std::strerror(errno));
    if (limit.rlim_cur == limit.rlim_max) return {};
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(std::strerror(errno));
    return {};
}

}  // namespace quillet::host
