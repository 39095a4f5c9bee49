#include "server/api/rescan_queue.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace quillet::api {
namespace {

TEST(RescanQueue, InOrderUntilClosed) {
    RescanQueue queue;
    EXPECT_TRUE(queue.send(false));
    EXPECT_TRUE(queue.send(true));
    EXPECT_TRUE(queue.send(false));
    EXPECT_EQ(queue.receive(), false);
    EXPECT_EQ(queue.take_waiting(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(queue.take_waiting().empty());

    std::thread closer([&] { queue.close(); });
    EXPECT_EQ(queue.receive(), std::nullopt);  // a waiting reader wakes at the close
    closer.join();
    EXPECT_FALSE(queue.send(true));
    EXPECT_TRUE(queue.closed());
}

// Closed to the senders only: what was already asked for is still received, in order.
TEST(RescanQueue, ClosedAfterWaitingStillGivesWhatWasWaiting) {
    RescanQueue queue;
    EXPECT_TRUE(queue.send(false));
    EXPECT_TRUE(queue.send(true));
    queue.close_after_waiting();
    EXPECT_TRUE(queue.closed());
    EXPECT_FALSE(queue.send(true));
    EXPECT_EQ(queue.receive(), false);
    EXPECT_EQ(queue.take_waiting(), std::vector<bool>{true});
    EXPECT_EQ(queue.receive(), std::nullopt);

    RescanQueue empty;
    std::thread closer([&] { empty.close_after_waiting(); });
    EXPECT_EQ(empty.receive(), std::nullopt);  // a waiting reader wakes with nothing to do
    closer.join();
}

TEST(RescanQueue, ManySendersNeverBlock) {
    RescanQueue queue;
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([&] {
            for (int j = 0; j < 1000; ++j)
                queue.send(j % 2 == 0);
        });
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(queue.take_waiting().size(), 8000u);
}

}  // namespace
}  // namespace quillet::api
