/*
 * Exercises the pool with real threads and short waits. One test blocks several threads and checks
 * that a further job still gets through; the other lets the threads time out, then queues more
 * jobs than the pool may have threads and checks that shutdown drains them.
 */
#include "server/http/blocking_pool.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

namespace quillet::http {
namespace {

using namespace std::chrono_literals;

TEST(BlockingPool, LongJobsDoNotHoldUpShortOnes) {
    BlockingPool pool(64, 200ms);
    // Declared after the pool, so destroyed before it: on an early return the abandoned promise
    // also wakes the waiting jobs, and the pool's destructor can finish.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Every thread the pool has so far is busy with a long job.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pool.submit([released] { released.wait(); }));
    std::promise<int> answer;
    auto answered = answer.get_future();
    ASSERT_TRUE(pool.submit([&] { answer.set_value(42); }));
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(), 42);
    // Eight threads are still blocked, and the ninth lingers for its 200 ms idle timeout.
    EXPECT_GE(pool.thread_count(), 9u);
    release.set_value();
}

TEST(BlockingPool, IdleThreadsEndAndShutdownRunsWhatWasSubmitted) {
    BlockingPool pool(4, 50ms);
    std::latch started(4);
    for (int i = 0; i < 4; ++i)
        pool.submit([&] { started.count_down(); });
    started.wait();
    // Polls for up to about 2 s (200 times 10 ms), well beyond the 50 ms idle timeout.
    for (int i = 0; i < 200 && pool.thread_count() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.thread_count(), 0u);

    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        pool.submit([&] {
            std::this_thread::sleep_for(5ms);
            ++done;
        });
    }
    pool.submit([] { throw std::runtime_error("a job that throws does not end the process"); });
    pool.shutdown();
    EXPECT_EQ(done.load(), 20);
    EXPECT_FALSE(pool.submit([] {}));
}

}  // namespace
}  // namespace quillet::http
