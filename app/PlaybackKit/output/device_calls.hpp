#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillet::playback {

// Runs calls into an output device that may never return (a sound server stopped or hung, a pipe
// whose reader stopped) on helper threads of their own, and waits for each a bounded time. A call
// that does not return in time is abandoned: its helper goes on waiting for the device, owns
// whatever the call holds (it must share, never borrow, what it touches) and frees it if the
// device ever answers. Such a handle is leaked on purpose while the device hangs: freeing it would
// mean waiting for the device again, on a thread whose caller must not wait.
//
// One `DeviceCalls` serves one device, and keeps which of its calls have not returned: while one
// of them has outlived its limit, the device does not answer (`unanswered`).
//
// Any thread. Each call runs on a helper of its own, with SIGPIPE held there (a plugin that writes
// into a pipe whose reader went away fails its call instead of ending the process).
class DeviceCalls {
  public:
    struct Limits {
        // Opening a device: a sound server may take a while to set up a stream.
        std::chrono::milliseconds open = std::chrono::seconds(3);
        // Everything else: start, stop, pause, resume, close, a query.
        std::chrono::milliseconds call = std::chrono::seconds(1);
    };

    explicit DeviceCalls(Limits limits);
    DeviceCalls() : DeviceCalls(Limits{}) {}
    ~DeviceCalls();
    DeviceCalls(const DeviceCalls&) = delete;
    DeviceCalls& operator=(const DeviceCalls&) = delete;

    const Limits& limits() const { return limits_; }

    // For another device: the same limits and the same shortened waits, and a record of its own
    // of the calls that have not returned.
    std::shared_ptr<DeviceCalls> forAnotherDevice() const;

    // Runs `call` and waits for it at most `limit` (shortened by `shortenWaits`); true when it
    // returned in time. `call` is destroyed on its helper, after it ran.
    bool run(std::move_only_function<void()> call, std::chrono::milliseconds limit);
    // Runs `call` without waiting for it (releasing a device that stopped answering); it counts
    // as not answered once it runs longer than the call limit.
    void runDetached(std::move_only_function<void()> call);

    // A call has not returned although its wait is over (it was left behind), or, run detached,
    // although it has run longer than the call limit.
    bool unanswered() const;

    // From now on no wait lasts longer than `limit`, those in progress included: the quit waits
    // that long at most for the devices.
    void shortenWaits(std::chrono::milliseconds limit);

  private:
    struct Shared;
    struct Call;
    struct Pending;
    DeviceCalls(Limits limits, std::shared_ptr<Shared> shared);
    // Registers `call` as running, overdue at `overdueAt`.
    std::shared_ptr<Call> begin(std::move_only_function<void()> call,
                                std::chrono::steady_clock::time_point overdueAt);
    // Starts the helper of a begun call; false when no thread could be made.
    bool start(const std::shared_ptr<Call>& call);

    Limits limits_;
    std::shared_ptr<Shared> shared_;    // with every DeviceCalls made from the same first one
    std::shared_ptr<Pending> pending_;  // this device's calls that have not returned
};

}  // namespace quillet::playback
