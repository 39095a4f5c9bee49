/*
 * Fans messages out to registered callbacks, which run on the broadcasting thread; one mutex
 * guards the list and the id counter.
 */
#include "server/api/hub.hpp"

#include <vector>

namespace quillet::api {

// Works on a copy, so a listener removed during a broadcast may still get that message, and one
// added waits for the next.
void Hub::broadcast(std::string json_text) {
    std::vector<Listener> targets;
    {
        std::lock_guard lock(mutex_);
        targets.reserve(listeners_.size());
        for (const auto& [id, listener] : listeners_)
            targets.push_back(listener);
    }
    // Called outside the lock, so a listener may itself listen or unlisten.
    for (const auto& listener : targets)
        listener(json_text);
}

std::uint64_t Hub::listen(Listener listener) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Hub::unlisten(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

}  // namespace quillet::api
