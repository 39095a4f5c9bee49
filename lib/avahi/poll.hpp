#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "lib/avahi/error.hpp"

struct AvahiPoll;
struct AvahiThreadedPoll;
struct AvahiTimeout;

namespace quillet::avahi {

// Avahi's event loop on a thread of its own. Every object made on it (server, entry groups,
// timeouts) is used on that thread, from its callbacks, or by another thread that holds the
// loop's lock (lock() and unlock(), so std::scoped_lock works). Move-only; destroying it stops
// the thread, and it must outlive the objects made on it.
class ThreadedPoll {
  public:
    static Result<ThreadedPoll> create();

    ThreadedPoll(ThreadedPoll&&) noexcept = default;
    ThreadedPoll& operator=(ThreadedPoll&&) noexcept = default;
    ~ThreadedPoll() = default;

    // Starts the thread; once only.
    Result<void> start();
    // Asks the thread to end and waits for it; not from the thread itself. Does nothing when the
    // thread is not running.
    void stop();

    void lock();
    void unlock();

    // Avahi's interface to the loop, for the objects of this layer.
    const AvahiPoll* api() const;

  private:
    struct Free {
        void operator()(AvahiThreadedPoll* poll) const;
    };
    explicit ThreadedPoll(AvahiThreadedPoll* poll) : poll_(poll) {}
    std::unique_ptr<AvahiThreadedPoll, Free> poll_;
};

// A timer on a loop: calls `fire` on the loop's thread once `delay` has passed, and again after
// each again_in. Move-only; the loop must outlive it.
class Timeout {
  public:
    static Result<Timeout> create(ThreadedPoll& poll, std::chrono::milliseconds delay,
                                  std::function<void()> fire);

    Timeout(Timeout&&) noexcept;
    Timeout& operator=(Timeout&&) noexcept;
    ~Timeout();

    // Fires once more, `delay` from now; on the loop's thread or with its lock held.
    void again_in(std::chrono::milliseconds delay);

    struct Core;

  private:
    explicit Timeout(std::unique_ptr<Core> core);
    std::unique_ptr<Core> core_;
};

}  // namespace quillet::avahi
