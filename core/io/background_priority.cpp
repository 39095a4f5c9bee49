#include "core/io/background_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillet::io {

namespace {

constexpr int background_nice = 10;

}  // namespace

std::expected<void, std::string> lower_to_background_priority() {
    // On Linux the nice level belongs to each thread: PRIO_PROCESS with a thread id reads and sets
    // it for that thread alone.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return std::unexpected(std::string(std::strerror(errno)));
    // A process started lower already (by `nice`, say) stays there: raising it needs privileges.
    if (now >= background_nice) return {};
    if (::setpriority(PRIO_PROCESS, thread, background_nice) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

}  // namespace quillet::io
