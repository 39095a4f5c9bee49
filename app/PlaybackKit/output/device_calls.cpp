/*
 * Runs calls that may block on a device in detached helper threads, so that the caller can stop
 * waiting. A call is entered in its device's pending list by begin, launched by start and removed
 * by its helper once it returns. Objects made by forAnotherDevice share one mutex, condition and
 * wait limit but keep separate pending lists, so one stuck device doesn't mark another as
 * unanswered.
 */
#include "app/PlaybackKit/output/device_calls.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "app/PlaybackKit/output/alsa_pcm.hpp"

namespace quillet::playback {

// Outlives the DeviceCalls: every helper holds it until its call returned.
struct DeviceCalls::Shared {
    std::mutex mutex;
    std::condition_variable changed;  // a call returned, or the waits were shortened
    // Unset until shortenWaits is called; from then on it caps the waits of all objects sharing
    // this state.
    std::optional<std::chrono::steady_clock::time_point> waitsEnd;
};

struct DeviceCalls::Call {
    std::move_only_function<void()> work;
    // Under Shared::mutex:
    bool done = false;
    // A call still pending at this time counts as unanswered.
    std::chrono::steady_clock::time_point overdueAt;
    // List iterators survive other insertions and removals, so the helper can erase its own entry
    // directly.
    std::list<std::shared_ptr<Call>>::iterator place;
};

// One device's calls that have not returned, under Shared::mutex.
struct DeviceCalls::Pending {
    std::list<std::shared_ptr<Call>> calls;
};

DeviceCalls::DeviceCalls(Limits limits) : DeviceCalls(limits, std::make_shared<Shared>()) {}

DeviceCalls::DeviceCalls(Limits limits, std::shared_ptr<Shared> shared)
    : limits_(limits), shared_(std::move(shared)), pending_(std::make_shared<Pending>()) {}

// Doesn't wait for helpers: one still inside its call holds its own reference to the pending list.
DeviceCalls::~DeviceCalls() = default;

std::shared_ptr<DeviceCalls> DeviceCalls::forAnotherDevice() const {
    return std::shared_ptr<DeviceCalls>(new DeviceCalls(limits_, shared_));
}

std::shared_ptr<DeviceCalls::Call> DeviceCalls::begin(
    std::move_only_function<void()> call, std::chrono::steady_clock::time_point overdueAt) {
    auto begun = std::make_shared<Call>();
    begun->work = std::move(call);
    begun->overdueAt = overdueAt;
    std::lock_guard lock(shared_->mutex);
    begun->place = pending_->calls.insert(pending_->calls.end(), begun);
    return begun;
}

bool DeviceCalls::start(const std::shared_ptr<Call>& call) {
    try {
        std::thread([shared = shared_, pending = pending_, call] {
            pthread_setname_np(pthread_self(), "quillet.device");
            {
                const alsa::PipeSignalGuard held;
                call->work();
                // Destroys the captures on the helper, before the call is marked done. Otherwise
                // the waiting caller could hold the last reference and be the one to free them.
                call->work = nullptr;
            }
            {
                std::lock_guard lock(shared->mutex);
                call->done = true;
                pending->calls.erase(call->place);
            }
            // Waiters for different calls share this condition, so all are woken and each checks
            // its own flag.
            shared->changed.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // Never run: not pending. What it holds is leaked rather than freed here, where freeing
        // it might wait for the device.
        std::lock_guard lock(shared_->mutex);
        pending_->calls.erase(call->place);
        new std::move_only_function<void()>(std::move(call->work));
        return false;
    }
}

// False means the call was never started or hasn't returned yet. In the second case it goes on
// running, so its captures must not refer to the caller's locals.
bool DeviceCalls::run(std::move_only_function<void()> call, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto pending = begin(std::move(call), deadline);
    if (!start(pending)) return false;
    std::unique_lock lock(shared_->mutex);
    while (!pending->done) {
        // Recomputed on each pass to pick up a shortened limit: with a 2000 ms limit,
        // shortenWaits(100 ms) at 500 ms ends the wait at 600 ms.
        const auto end = std::min(deadline, shared_->waitsEnd.value_or(deadline));
        if (shared_->changed.wait_until(lock, end) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end)
            break;
    }
    // Left behind (also when the quit cut the wait short): the device does not answer.
    if (!pending->done)
        pending->overdueAt = std::min(pending->overdueAt, std::chrono::steady_clock::now());
    return pending->done;
}

void DeviceCalls::runDetached(std::move_only_function<void()> call) {
    // Nobody waits for the result, but the call still counts as unanswered if it outlasts
    // limits_.call.
    start(begin(std::move(call), std::chrono::steady_clock::now() + limits_.call));
}

bool DeviceCalls::unanswered() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(shared_->mutex);
    return std::any_of(pending_->calls.begin(), pending_->calls.end(),
                       [now](const auto& call) { return call->overdueAt <= now; });
}

void DeviceCalls::shortenWaits(std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(shared_->mutex);
        const auto end = std::chrono::steady_clock::now() + limit;
        // Keeps the earliest end, so a later call can't extend the waits. Once it has passed, run
        // still starts its work but hardly waits for it.
        shared_->waitsEnd = std::min(end, shared_->waitsEnd.value_or(end));
    }
    shared_->changed.notify_all();
}

}  // namespace quillet::playback
