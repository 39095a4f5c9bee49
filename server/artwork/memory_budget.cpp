/*
 * Serves callers by ticket: each waits until its number is up and its bytes fit, then passes the
 * turn on. One mutex guards the counters, and a share's destructor returns its bytes and wakes the
 * waiters.
 */
#include "server/artwork/memory_budget.hpp"

#include <algorithm>
#include <utility>

namespace quillet::artwork {

// The emptied share has no budget, so the bytes are given back only once.
MemoryBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Share::~Share() {
    if (budget_) budget_->give_back(bytes_);
}

std::optional<MemoryBudget::Share> MemoryBudget::take(std::uint64_t bytes, std::uint64_t present) {
    if (bytes > limit_) return std::nullopt;
    // Keeps the unsigned bytes - present from wrapping.
    present = std::min(present, bytes);
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    held_ += present;
    held_by_waiting_ += present;
    // With a limit of 100 and a share holding 60, take(50, 10) raises held_ to 70 and waits, since
    // 70 + 40 exceeds 100.
    room_.wait(lock, [&] {
        return serving_ == ticket &&
               (held_ + (bytes - present) <= limit_ || held_ == held_by_waiting_);
    });
    held_by_waiting_ -= present;
    held_ += bytes - present;
    ++serving_;
    lock.unlock();
    // The next in line may fit too.
    room_.notify_all();
    return Share(this, bytes);
}

std::uint64_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint64_t MemoryBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return next_ticket_ - serving_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    room_.notify_all();
}

}  // namespace quillet::artwork
