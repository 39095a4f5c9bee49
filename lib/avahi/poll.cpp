/*
 * Wraps Avahi's threaded event loop and its timers. ThreadedPoll forwards to the C loop, and its
 * api() gives the function table through which timers and servers attach themselves. A Timeout
 * keeps its callback in a heap-allocated Core whose address Avahi holds, so the handle can be
 * moved while the timer is pending.
 */
#include "lib/avahi/poll.hpp"

#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <cerrno>
#include <system_error>

namespace quillet::avahi {

namespace {

// Avahi's timers take a point in time, not a delay, so this adds the delay to the current time,
// with no random jitter. The delay must not be negative: as unsigned, -1 ms would become about 49
// days.
timeval after(std::chrono::milliseconds delay) {
    timeval when{};
    avahi_elapse_time(&when, static_cast<unsigned>(delay.count()), 0);
    return when;
}

}  // namespace

void ThreadedPoll::Free::operator()(AvahiThreadedPoll* poll) const {
    avahi_threaded_poll_free(poll);
}

Result<ThreadedPoll> ThreadedPoll::create() {
    AvahiThreadedPoll* poll = avahi_threaded_poll_new();
    // Avahi returns no code here, so a fixed one is paired with the system's text for errno.
    if (poll == nullptr)
        return std::unexpected(Error{AVAHI_ERR_NO_MEMORY, std::generic_category().message(errno)});
    return ThreadedPoll(poll);
}

Result<void> ThreadedPoll::start() {
    if (const int started = avahi_threaded_poll_start(poll_.get()); started < 0)
        return std::unexpected(Error::of(started));
    return {};
}

void ThreadedPoll::stop() {
    avahi_threaded_poll_stop(poll_.get());
}

void ThreadedPoll::lock() {
    avahi_threaded_poll_lock(poll_.get());
}

void ThreadedPoll::unlock() {
    avahi_threaded_poll_unlock(poll_.get());
}

const AvahiPoll* ThreadedPoll::api() const {
    return avahi_threaded_poll_get(poll_.get());
}

struct Timeout::Core {
    const AvahiPoll* api = nullptr;
    AvahiTimeout* timeout = nullptr;
    std::function<void()> fire;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() {
        // Null when timeout_new failed. Freeing goes through the loop's table, which is why the
        // loop must still exist.
        if (timeout != nullptr) api->timeout_free(timeout);
    }

    // Runs fire in place, not from a copy, so fire must not destroy or replace its own Timeout.
    static void fired(AvahiTimeout*, void* data) { static_cast<Core*>(data)->fire(); }
};

Result<Timeout> Timeout::create(ThreadedPoll& poll, std::chrono::milliseconds delay,
                                std::function<void()> fire) {
    auto core = std::make_unique<Core>();
    core->api = poll.api();
    core->fire = std::move(fire);
    const timeval first = after(delay);
    core->timeout = core->api->timeout_new(core->api, &first, &Core::fired, core.get());
    if (core->timeout == nullptr) return std::unexpected(Error::of(AVAHI_ERR_NO_MEMORY));
    return Timeout(std::move(core));
}

Timeout::Timeout(std::unique_ptr<Core> core) : core_(std::move(core)) {}
Timeout::Timeout(Timeout&&) noexcept = default;
Timeout& Timeout::operator=(Timeout&&) noexcept = default;

Timeout::~Timeout() = default;

void Timeout::again_in(std::chrono::milliseconds delay) {
    const timeval next = after(delay);
    // Rearms the same Avahi timer, which is idle after firing; if it is still pending, the new
    // time replaces the old one.
    core_->api->timeout_update(core_->timeout, &next);
}

}  // namespace quillet::avahi
