/*
 * Tests the server, entry group and timer wrappers against the real Avahi library. The server
 * tests leave the loop stopped, so they use its objects from the test thread without locking. The
 * timer test runs the loop and learns of the second firing through a promise.
 */
#include "lib/avahi/server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lib/avahi/entry_group.hpp"

namespace quillet::avahi {
namespace {

using namespace std::chrono_literals;

// A server that publishes nothing of its own, on a loop that is not running yet.
struct QuietServer {
    ThreadedPoll poll = *ThreadedPoll::create();
    std::vector<std::string> names_seen;  // the host name as each state callback saw it
    // Declared last so that it is destroyed first, before the loop it is attached to and the
    // vector its callback fills.
    std::optional<Server> server;

    QuietServer() {
        ServerConfig config;
        config.set_host_name("quillet-wrapper-test");
        config.set_use_ipv6(false);
        config.set_publish_addresses(false);
        config.set_publish_hinfo(false);
        config.set_publish_workstation(false);
        config.set_publish_domain(false);
        // The callback captures this, so a QuietServer must stay where it was constructed.
        auto made = Server::create(poll, config, [this](ServerRef ref, ServerState) {
            names_seen.push_back(ref.host_name());
        });
        // On failure the optional stays empty, which the tests assert on before going further.
        if (made) server = std::move(*made);
    }
};

TEST(AvahiServer, TheStateCallbackCanUseTheServerWhileItIsBeingMade) {
    QuietServer quiet;
    ASSERT_TRUE(quiet.server) << "no server";
    ASSERT_FALSE(quiet.names_seen.empty());
    // The name can be read inside the callback because state_changed stores the server before
    // calling it.
    EXPECT_EQ(quiet.names_seen.front(), "quillet-wrapper-test");
}

TEST(AvahiServer, AnEntryGroupMayOutliveItsServer) {
    QuietServer quiet;
    ASSERT_TRUE(quiet.server) << "no server";
    // The null callback becomes an empty function, which Core::state_changed skips.
    auto group = EntryGroup::create(quiet.server->ref(), nullptr);
    ASSERT_TRUE(group) << group.error().message;
    StringList txt;
    txt.add_pair("api", "1");
    // The group is never committed, so the service is not announced.
    ASSERT_TRUE(group->add_service("Wrapper", "_quillet._tcp", "local",
                                   "quillet-wrapper-test.local", 8840, txt));
    quiet.server.reset();  // frees the group; destroying the handle below must not free it again
}

TEST(AvahiTimeout, FiresOnTheLoopThreadAndAgainWhenAsked) {
    auto poll = ThreadedPoll::create();
    ASSERT_TRUE(poll) << poll.error().message;
    std::promise<void> second;
    int fired = 0;
    // Lets the callback refer to the timer before it exists. It is filled before the loop starts,
    // so the callback finds it set.
    std::optional<Timeout> timeout;
    auto made = Timeout::create(*poll, 1ms, [&] {
        if (++fired == 1) {
            // Rearmed on the first firing only, so exactly two are expected.
            timeout->again_in(1ms);
        } else if (fired == 2) {
            second.set_value();
        }
    });
    ASSERT_TRUE(made) << made.error().message;
    timeout = std::move(*made);
    ASSERT_TRUE(poll->start());
    EXPECT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
    // Waits for the loop's thread to end, so fired can then be read without the lock.
    poll->stop();
    EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace quillet::avahi
