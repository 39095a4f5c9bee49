#include "server/artwork/memory_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace quillet::artwork {
namespace {

void wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}

// A share that does not fit beside the ones held waits for them; callers are served in the order
// they came, so one that would fit waits behind an earlier one that does not.
TEST(MemoryBudget, WaitsForRoomInTurn) {
    MemoryBudget budget(100);
    std::optional<MemoryBudget::Share> first(budget.take(60));
    std::atomic<bool> large_taken = false;
    std::atomic<bool> small_taken = false;
    std::thread large([&] {
        const auto share = budget.take(60);
        large_taken = true;
    });
    wait_until([&] { return budget.waiting() == 1; });
    std::thread small([&] {
        const auto share = budget.take(10);
        small_taken = true;
    });
    wait_until([&] { return budget.waiting() == 2; });
    EXPECT_FALSE(large_taken);
    EXPECT_FALSE(small_taken);
    EXPECT_EQ(budget.held(), 60u);
    first.reset();
    large.join();
    small.join();
    EXPECT_TRUE(large_taken && small_taken);
    EXPECT_EQ(budget.held(), 0u);
    // More than the whole budget is refused at once; the whole of it is taken.
    EXPECT_FALSE(budget.take(101));
    const auto all = budget.take(100);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->bytes(), 100u);
}

}  // namespace
}  // namespace quillet::artwork
