/*
 * Checks who hears a broadcast as listeners come and go.
 */
#include "server/api/hub.hpp"

#include <gtest/gtest.h>

namespace quillet::api {
namespace {

TEST(Hub, BroadcastReachesEveryListenerUntilItLeaves) {
    Hub hub;
    hub.broadcast("nobody listens");  // no listener is no failure
    std::vector<std::string> a;
    std::vector<std::string> b;
    const auto first = hub.listen([&](const std::string& text) { a.push_back(text); });
    // Declared before the lambda that captures it by reference; the id is assigned before the
    // first broadcast reaches that lambda.
    std::uint64_t second = 0;
    second = hub.listen([&](const std::string& text) {
        b.push_back(text);
        hub.unlisten(second);  // a listener may leave from inside the broadcast
    });
    hub.broadcast(R"({"type":"library.changed"})");
    hub.broadcast("two");
    hub.unlisten(first);
    hub.broadcast("three");
    // The first listener left before "three"; the second left during the first message, so it
    // never sees "two".
    EXPECT_EQ(a, (std::vector<std::string>{R"({"type":"library.changed"})", "two"}));
    EXPECT_EQ(b, std::vector<std::string>{R"({"type":"library.changed"})"});
}

}  // namespace
}  // namespace quillet::api
