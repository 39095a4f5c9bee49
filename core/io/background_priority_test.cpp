#include "core/io/background_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace quillet::io {
namespace {

int own_nice() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// The level is the calling thread's alone: the thread that lowered itself and the threads it
// starts afterwards run at 10, the rest of the process keeps its level.
TEST(BackgroundPriority, LowersTheCallingThreadAndWhatItStarts) {
    const int before = own_nice();
    if (before >= 10) GTEST_SKIP() << "the tests already run at nice " << before;
    int lowered = -100;
    int started_after = -100;
    std::thread([&] {
        ASSERT_TRUE(lower_to_background_priority());
        lowered = own_nice();
        std::thread([&] { started_after = own_nice(); }).join();
    }).join();
    EXPECT_EQ(lowered, 10);
    EXPECT_EQ(started_after, 10);
    EXPECT_EQ(own_nice(), before);
}

// A thread already lower than the background level (a server started under `nice -n 15`) is
// left there: raising it back would need privileges, and was never asked for.
TEST(BackgroundPriority, AThreadAlreadyLowerStaysWhereItIs) {
    int after = -100;
    std::thread([&] {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15), 0);
        ASSERT_TRUE(lower_to_background_priority());
        after = own_nice();
    }).join();
    EXPECT_EQ(after, 15);
}

}  // namespace
}  // namespace quillet::io
