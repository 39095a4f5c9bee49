#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <utility>

#include "app/QuilletKit/link/link_error.hpp"

// Keeping only the newest of a line of requests whose replies replace one piece of state.
namespace quillet::kit {

// Each `track` starts a new generation and supersedes the requests tracked before it: their
// replies are dropped when they arrive, so an older answer that comes back late never overwrites
// a newer one (a search typed on, the queue of a zone fetched twice, a server switched). Replies
// that arrive after this object is gone are dropped too. Main thread only.
class LatestRequest {
  public:
    template <class T>
    std::function<void(std::expected<T, LinkError>)> track(
        std::function<void(std::expected<T, LinkError>)> done) {
        const std::uint64_t ticket = ++*generation_;
        return [weak = std::weak_ptr<std::uint64_t>(generation_), ticket,
                done = std::move(done)](std::expected<T, LinkError> result) {
            const auto generation = weak.lock();
            if (!generation || *generation != ticket) return;
            done(std::move(result));
        };
    }

    // Drops the replies of every request tracked so far.
    void supersede() { ++*generation_; }

  private:
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace quillet::kit
