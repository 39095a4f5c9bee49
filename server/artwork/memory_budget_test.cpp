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

// What callers bring with them (a picture's file, read before it is decoded) counts from the moment
// they ask, also while they wait: the next in line goes ahead only when its work fits beside the
// shares held and the files of those still waiting. When only such files are held, no share will be
// given back to make room, and the one whose turn it is goes ahead rather than waiting for ever.
TEST(MemoryBudget, WhatWaitingCallersHoldCountsAtOnce) {
    MemoryBudget budget(100);
    std::optional<MemoryBudget::Share> first(budget.take(50));
    std::atomic<bool> large_taken = false;
    std::atomic<bool> small_taken = false;
    std::thread large([&] {
        const auto share = budget.take(95, 10);
        large_taken = true;
        // Beyond the limit by the file of the one behind, which waits for this share.
        EXPECT_EQ(budget.held(), 115u);
        EXPECT_FALSE(small_taken);
    });
    wait_until([&] { return budget.waiting() == 1; });
    EXPECT_EQ(budget.held(), 60u);
    std::thread small([&] {
        const auto share = budget.take(30, 20);
        small_taken = true;
    });
    wait_until([&] { return budget.waiting() == 2; });
    EXPECT_EQ(budget.held(), 80u);
    // Room for the 85 the first in line still needs beside the 20 of the second: never, while
    // they wait.
    first.reset();
    large.join();
    small.join();
    EXPECT_TRUE(large_taken && small_taken);
    EXPECT_EQ(budget.held(), 0u);

    // A file that leaves room for the rest goes ahead at once; one of the whole size too.
    const auto fits = budget.take(60, 40);
    ASSERT_TRUE(fits);
    EXPECT_EQ(budget.held(), 60u);
    const auto whole = budget.take(40, 40);
    ASSERT_TRUE(whole);
    EXPECT_EQ(budget.held(), 100u);
}

}  // namespace
}  // namespace quillet::artwork
