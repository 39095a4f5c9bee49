#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/http/reply.hpp"

namespace quillet::api {

// Replies of catalogue reads, kept while the catalogue stays as it was. Each is keyed by its
// request target and kept under the catalogue generation (catalogue::Library::generation) read
// before it was computed; it is given back only while the generation is still that one, so a
// client never sees a reply from before a change that had committed when its request came.
// A newer generation drops everything kept before it. Bounded in bytes: a reply that does not
// fit in what is left empties the cache first. Any thread; lookups copy the reply out.
class ReplyCache {
  public:
    explicit ReplyCache(std::size_t max_bytes);

    // The reply kept for `target` under `generation`, if any.
    std::optional<http::Reply> find(std::string_view target, std::uint64_t generation) const;
    // Keeps a 200 reply with a plain body computed after reading `generation`; other replies,
    // and replies of a generation older than the newest kept, are not kept.
    void keep(std::string_view target, std::uint64_t generation, const http::Reply& reply);

  private:
    struct Kept {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    const std::size_t max_bytes_;
    // Lookups share it, so that one preempted while holding it holds up no other lookup.
    mutable std::shared_mutex mutex_;
    std::uint64_t generation_ = 0;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const Kept>, Hash, std::equal_to<>> kept_;
};

}  // namespace quillet::api
