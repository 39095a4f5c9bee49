#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quillet::artwork {

// Memory shared by the pictures decoded at once: each takes what it needs before it decodes and
// gives it back when done. One that does not fit beside what the others hold waits until they
// have given back enough; callers are served in the order they came, so a large picture is not
// passed over for ever by small ones. What a caller already holds while it waits (the picture's
// file, read before it is decoded) counts as held from the moment it asks, so that the pictures
// waiting their turn take from the budget too. Any thread; a thread holds one share at a time (a
// second one could wait for its own first).
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t limit() const { return limit_; }

    // Memory taken from the budget, given back on destruction.
    class Share {
      public:
        Share(Share&& other) noexcept;
        Share& operator=(Share&&) = delete;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

        std::uint64_t bytes() const { return bytes_; }

      private:
        friend class MemoryBudget;
        Share(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_;
        std::uint64_t bytes_;
    };

    // Takes `bytes`, of which `present` (at most `bytes`) are in memory already: those count as
    // held at once, and the caller waits until the rest fits beside what the others hold. When
    // all that is held is such memory of callers still waiting, no share will be given back to
    // make room: the caller whose turn it is goes ahead. Nothing, at once, for more than the
    // limit, which could only be met by going beyond it.
    std::optional<Share> take(std::uint64_t bytes, std::uint64_t present = 0);

    // Memory held now, and the callers waiting for room (for the tests).
    std::uint64_t held() const;
    std::uint64_t waiting() const;

  private:
    void give_back(std::uint64_t bytes);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::uint64_t held_ = 0;
    std::uint64_t held_by_waiting_ = 0;  // the part of held_ that callers bring while they wait
    std::uint64_t next_ticket_ = 0;      // of the next caller to come
    std::uint64_t serving_ = 0;          // the caller whose turn it is
};

}  // namespace quillet::artwork
