#include "server/zones/message_queue.hpp"

#include <memory>
#include <string>
#include <variant>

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
    EXPECT_EQ(wakes, 4);
    EXPECT_EQ(std::get<MessageQueue::Lagged>(queue.pop()).n, 2u);
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "c");
    EXPECT_EQ(*std::get<MessageText>(queue.pop()), "d");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(queue.pop()));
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
