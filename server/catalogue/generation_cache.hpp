#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lib/sqlite/statement.hpp"

namespace quillet::catalogue {

// Results of catalogue reads that many calls share (the ordered ids of a whole list, the total
// of a filter, a whole reply), kept while the catalogue stays as it was. Each is kept under the
// settled generation (db::Pool::settled_generation) read before and after it was computed, and
// given back only under that same generation; a newer generation drops everything kept before it.
// Bounded: each result weighs what its keeper says (1 unless told), and one that does not fit in
// what is left empties the cache first; one heavier than the whole bound is not kept. Any thread;
// lookups share the lock, so that one preempted while holding it holds up no other lookup.
template <typename Value>
class GenerationCache {
  public:
    explicit GenerationCache(std::size_t bound) : bound_(bound) {}

    std::shared_ptr<const Value> find(std::string_view key, std::uint64_t generation) const {
        std::shared_lock lock(mutex_);
        if (generation != generation_) return nullptr;
        const auto found = kept_.find(key);
        return found == kept_.end() ? nullptr : found->second.value;
    }

    void keep(std::string_view key, std::uint64_t generation, std::shared_ptr<const Value> value,
              std::size_t weight = 1) {
        if (weight > bound_) return;
        std::shared_ptr<const Value> dropped;  // freed outside the lock
        std::unique_lock lock(mutex_);
        if (generation < generation_) return;
        if (generation > generation_ || used_ + weight > bound_) {
            kept_.clear();
            used_ = 0;
            generation_ = generation;
        }
        auto [at, added] = kept_.try_emplace(std::string(key), Kept{value, weight});
        if (!added) {
            used_ -= at->second.weight;
            dropped = std::exchange(at->second.value, std::move(value));
            at->second.weight = weight;
        }
        used_ += weight;
    }

  private:
    struct Kept {
        std::shared_ptr<const Value> value;
        std::size_t weight;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    const std::size_t bound_;
    mutable std::shared_mutex mutex_;
    std::uint64_t generation_ = 0;
    std::size_t used_ = 0;
    std::unordered_map<std::string, Kept, Hash, std::equal_to<>> kept_;
};

// The key of a statement with its bound values: the text, then each value with its type and each
// text with its length, so that the text "1" and the number 1 differ and no text can pass for
// several values.
inline std::string statement_key(std::string_view sql, std::span<const sqlite::Value> values) {
    std::string key(sql);
    for (const auto& value : values) {
        key += '\x1f';
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            key += 'i';
            key += std::to_string(*number);
        } else {
            const auto& text = std::get<std::string>(value);
            key += 's';
            key += std::to_string(text.size());
            key += ':';
            key += text;
        }
    }
    return key;
}

}  // namespace quillet::catalogue
