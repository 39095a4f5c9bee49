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

    // Runs `call` and waits for it at most `limit` (shortened by `shortenWaits`); true when it
    // returned in time. `call` is destroyed on its helper, after it ran.
    bool run(std::move_only_function<void()> call, std::chrono::milliseconds limit);
    // Runs `call` without waiting for it (releasing a device that stopped answering).
    void runDetached(std::move_only_function<void()> call);

    // From now on no wait lasts longer than `limit`, those in progress included: the quit waits
    // that long at most for the devices.
    void shortenWaits(std::chrono::milliseconds limit);

  private:
    struct Shared;
    Limits limits_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillet::playback
