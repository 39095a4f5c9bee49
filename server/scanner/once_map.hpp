#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace quillet::scanner {

// Computes a value once per key and gives every caller that value. A caller asking for a key
// whose value another thread is computing waits for it; other keys are not held up. Any thread.
template <class Key, class Value>
class OnceMap {
  public:
    template <class Compute>
    Value get(const Key& key, Compute&& compute) {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard lock(mutex_);
            auto& slot = entries_[key];
            if (!slot) slot = std::make_shared<Entry>();
            entry = slot;
        }
        std::call_once(entry->once, [&] { entry->value = compute(); });
        return entry->value;
    }

  private:
    struct Entry {
        std::once_flag once;
        Value value{};
    };
    std::mutex mutex_;
    std::unordered_map<Key, std::shared_ptr<Entry>> entries_;
};

}  // namespace quillet::scanner
