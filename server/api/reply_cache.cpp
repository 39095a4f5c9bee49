#include "server/api/reply_cache.hpp"

#include <memory>

namespace quillet::api {

std::optional<http::Reply> ReplyCache::find(std::string_view target,
                                            std::uint64_t generation) const {
    const auto found = kept_.find(target, generation);
    if (!found) return std::nullopt;
    // Copied outside the cache's lock: a large page does not hold up the other lookups.
    http::Reply reply;
    reply.headers = found->headers;
    reply.body = found->body;
    return reply;
}

void ReplyCache::keep(std::string_view target, std::uint64_t generation, const http::Reply& reply) {
    if (reply.status != 200 || reply.stream) return;
    kept_.keep(target, generation, std::make_shared<const Kept>(Kept{reply.headers, reply.body}),
               target.size() + reply.body.size());
}

}  // namespace quillet::api
