#include "server/api/reply_cache.hpp"

#include <utility>

namespace quillet::api {

ReplyCache::ReplyCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

std::optional<http::Reply> ReplyCache::find(std::string_view target,
                                            std::uint64_t generation) const {
    std::shared_ptr<const Kept> found;
    {
        std::shared_lock lock(mutex_);
        if (generation != generation_) return std::nullopt;
        auto hit = kept_.find(target);
        if (hit == kept_.end()) return std::nullopt;
        found = hit->second;
    }
    // Copied outside the lock: a large page does not hold up the other lookups.
    http::Reply reply;
    reply.headers = found->headers;
    reply.body = found->body;
    return reply;
}

void ReplyCache::keep(std::string_view target, std::uint64_t generation, const http::Reply& reply) {
    if (reply.status != 200 || reply.stream) return;
    const std::size_t size = target.size() + reply.body.size();
    if (size > max_bytes_) return;
    auto kept = std::make_shared<const Kept>(Kept{reply.headers, reply.body});
    std::shared_ptr<const Kept> dropped;  // freed outside the lock
    std::unique_lock lock(mutex_);
    if (generation < generation_) return;
    if (generation > generation_ || bytes_ + size > max_bytes_) {
        kept_.clear();
        bytes_ = 0;
        generation_ = generation;
    }
    auto [at, added] = kept_.try_emplace(std::string(target), kept);
    if (!added) {
        bytes_ -= target.size() + at->second->body.size();
        dropped = std::exchange(at->second, kept);
    }
    bytes_ += size;
}

}  // namespace quillet::api
