#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lib/sqlite/statement.hpp"

namespace quillet::catalogue {

// Results of catalogue reads that many calls share (the ordered ids of a whole list, the total
// of a filter), kept while the catalogue stays as it was. Each is kept under the settled
// generation (db::Pool::settled_generation) read before and after it was computed, and given back
// only under that same generation; a newer generation drops everything kept before it. At most
// `capacity` results: one more empties the cache first. Any thread.
template <typename Value>
class GenerationCache {
  public:
    explicit GenerationCache(std::size_t capacity) : capacity_(capacity) {}

    std::shared_ptr<const Value> find(const std::string& key, std::uint64_t generation) const {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return nullptr;
        const auto found = kept_.find(key);
        return found == kept_.end() ? nullptr : found->second;
    }

    void keep(std::string key, std::uint64_t generation, std::shared_ptr<const Value> value) {
        std::lock_guard lock(mutex_);
        if (generation < generation_) return;
        if (generation > generation_ || kept_.size() >= capacity_) {
            kept_.clear();
            generation_ = generation;
        }
        kept_.insert_or_assign(std::move(key), std::move(value));
    }

  private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const Value>> kept_;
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
