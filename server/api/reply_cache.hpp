#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/catalogue/generation_cache.hpp"
#include "server/http/reply.hpp"

namespace quillet::api {

// Replies of catalogue reads, kept while the catalogue stays as it was: each is keyed by its
// request target and kept under the settled catalogue generation it was computed at
// (catalogue::GenerationCache), bounded in bytes. Any thread; lookups copy the reply out.
class ReplyCache {
  public:
    explicit ReplyCache(std::size_t max_bytes) : kept_(max_bytes) {}

    // The reply kept for `target` under `generation`, if any.
    std::optional<http::Reply> find(std::string_view target, std::uint64_t generation) const;
    // Keeps a 200 reply with a plain body computed at `generation`; other replies, and replies
    // of a generation older than the newest kept, are not kept.
    void keep(std::string_view target, std::uint64_t generation, const http::Reply& reply);

  private:
    struct Kept {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    catalogue::GenerationCache<Kept> kept_;
};

}  // namespace quillet::api
