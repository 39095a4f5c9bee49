#include "server/zones/message_queue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::zones {
namespace {

MessageText text(std::string value) {
    return std::make_shared<const std::string>(std::move(value));
}

TEST(MessageQueue, ABoundedQueueDropsItsOldestAndCountsThem) {
    int wakes = 0;
    MessageQueue queue(2, [&] { ++wakes; });
    for (const char* value : {"a", "b", "c", "d"})
        queue.push(text(value));
    EXPECT_EQ(std::get<MessageQueue::Lagged>(queue.pop()).n, 2u);
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "c");
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "d");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(queue.pop()));
    EXPECT_EQ(wakes, 1);
}

TEST(MessageQueue, OnlyTheFirstMessageAfterTheReaderFoundItEmptyWakesIt) {
    int wakes = 0;
    MessageQueue queue(0, [&] { ++wakes; });
    queue.push(text("a"));
    queue.push(text("b"));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "a");
    queue.push(text("c"));  // not empty yet: the reader is still draining
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "b");
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "c");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(queue.pop()));
    EXPECT_EQ(wakes, 1);
    queue.push(text("d"));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "d");
}

// Writers on many threads, a reader that drains the queue and then sleeps until woken, as a
// session does: every message pushed is either read or counted as lost, none waits unseen in the
// queue while the reader sleeps, and each writer's messages come in the order it pushed them.
TEST(MessageQueue, NoWakeIsLostWhileManyThreadsPushAndTheReaderDrains) {
    constexpr int writers = 8;
    constexpr int per_writer = 20000;
    for (std::size_t capacity : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(capacity);
        std::mutex mutex;
        std::condition_variable woken;
        bool wake_pending = false;
        MessageQueue queue(capacity, [&] {
            std::lock_guard lock(mutex);
            wake_pending = true;
            woken.notify_one();
        });

        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&queue, w] {
                for (int i = 0; i < per_writer; ++i)
                    queue.push(text(std::to_string(w) + ":" + std::to_string(i)));
            });
        }

        std::vector<int> last(writers, -1);
        std::uint64_t read = 0;
        std::uint64_t lost = 0;
        bool in_order = true;
        bool stuck = false;
        while (read + lost < std::uint64_t{writers} * per_writer) {
            auto item = queue.pop();
            if (auto* message = std::get_if<MessageText>(&item)) {
                const auto colon = (*message)->find(':');
                const int w = std::stoi((*message)->substr(0, colon));
                const int i = std::stoi((*message)->substr(colon + 1));
                in_order = in_order && i > last[w];
                last[w] = i;
                ++read;
            } else if (auto* lagged = std::get_if<MessageQueue::Lagged>(&item)) {
                lost += lagged->n;
            } else {
                // Empty: sleep until a push wakes the reader. The limit only ends a test that
                // would otherwise hang on a lost wake; no healthy run comes near it.
                std::unique_lock lock(mutex);
                if (!woken.wait_for(lock, std::chrono::seconds(60), [&] { return wake_pending; })) {
                    stuck = true;
                    break;
                }
                wake_pending = false;
            }
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_FALSE(stuck) << "the reader slept with " << read + lost << " of "
                            << writers * per_writer << " messages accounted for";
        EXPECT_TRUE(in_order);
        EXPECT_EQ(read + lost, std::uint64_t{writers} * per_writer);
        if (capacity == 0) {
            EXPECT_EQ(lost, 0u);
        }
    }
}

TEST(MessageQueue, AClosedQueueHoldsNothingAndWakesNobody) {
    int wakes = 0;
    MessageQueue queue(0, [&] { ++wakes; });
    queue.push(text("held"));
    queue.close();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(queue.pop()));
    for (int i = 0; i < 1000; ++i)
        queue.push(text("after"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(queue.pop()));
    EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace quillet::zones
