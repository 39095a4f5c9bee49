#include "app/PlaybackKit/output/device_calls.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/PlaybackKit/output/alsa_pcm.hpp"

namespace quillet::playback {

// Outlives the DeviceCalls: every helper holds it until its call returned.
struct DeviceCalls::Shared {
    std::mutex mutex;
    std::condition_variable changed;  // a call returned, or the waits were shortened
    std::optional<std::chrono::steady_clock::time_point> waitsEnd;
};

namespace {

struct Call {
    std::move_only_function<void()> work;
    bool done = false;  // under Shared::mutex
};

}  // namespace

DeviceCalls::DeviceCalls(Limits limits) : limits_(limits), shared_(std::make_shared<Shared>()) {}

DeviceCalls::~DeviceCalls() = default;

bool DeviceCalls::run(std::move_only_function<void()> call, std::chrono::milliseconds limit) {
    auto pending = std::make_shared<Call>(Call{std::move(call)});
    const auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        std::thread([shared = shared_, pending] {
            pthread_setname_np(pthread_self(), "quillet.device");
            {
                const alsa::PipeSignalGuard held;
                pending->work();
                pending->work = nullptr;
            }
            {
                std::lock_guard lock(shared->mutex);
                pending->done = true;
            }
            shared->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread left: what the call holds is leaked rather than freed here, where freeing it
        // might wait for the device.
        new std::shared_ptr<Call>(std::move(pending));
        return false;
    }
    std::unique_lock lock(shared_->mutex);
    while (!pending->done) {
        const auto end = std::min(deadline, shared_->waitsEnd.value_or(deadline));
        if (shared_->changed.wait_until(lock, end) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end)
            break;
    }
    return pending->done;
}

void DeviceCalls::runDetached(std::move_only_function<void()> call) {
    auto* owned = new std::move_only_function<void()>(std::move(call));
    try {
        std::thread([owned] {
            pthread_setname_np(pthread_self(), "quillet.device");
            const alsa::PipeSignalGuard held;
            (*owned)();
            delete owned;
        }).detach();
    } catch (const std::system_error&) {
        // No thread left: what the call holds is leaked, never freed (and waited for) here.
    }
}

void DeviceCalls::shortenWaits(std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(shared_->mutex);
        const auto end = std::chrono::steady_clock::now() + limit;
        shared_->waitsEnd = std::min(end, shared_->waitsEnd.value_or(end));
    }
    shared_->changed.notify_all();
}

}  // namespace quillet::playback
