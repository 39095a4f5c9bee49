/*
 * Runs the advertising tool as a separate process inside a private pair of network namespaces and
 * checks what a client there can resolve. Each test makes a network, starts the tool in the
 * background and waits for its "advertising" or "not advertising" line before it resolves names or
 * searches the log. Closing the tool's standard input ends it, through finish() or when the
 * BackgroundCommand is destroyed. Commands are declared after the network and the log folder, so
 * they end before either is removed.
 */
#include "server/dnssd/advertise.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "formats/audio_fixture.hpp"
#include "server/dnssd/network_fixture.hpp"

namespace quillet::dnssd {
namespace {

using testing::BackgroundCommand;
using testing::TestNetwork;
using namespace std::chrono_literals;

// Runs the advertising tool in the namespace `ns`.
std::string advertise_command(const std::string& ns, const std::string& name, const std::string& id,
                              int port, const std::string& mode) {
    // in() ends with a space, so the tool's path follows directly. Name and id are quoted because
    // a shell runs the whole string: "Living Room" has to arrive as one argument.
    return TestNetwork::in(ns) + QUILLET_DNSSD_ADVERTISE + " " + formats::testing::quote(name) +
           " " + formats::testing::quote(id) + " " + std::to_string(port) + " " + mode;
}

nlohmann::json resolve(const std::string& ns, const std::string& instance, int seconds = 20) {
    return testing::resolve_service(ns, instance, seconds);
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and so
// has to expand in the test body. It leaves two variables there, the network and `logs`.
#define MAKE_NETWORK(network)                                             \
    auto network = TestNetwork::create();                                 \
    if (!network) GTEST_SKIP() << "no test network: " << network.error(); \
    formats::testing::TempDir logs

TEST(Advertise, AClientOnTheNetworkResolvesTheServiceTxtInOrderAndTheAddress) {
    MAKE_NETWORK(network);
    // In the second case both UTF-8 bytes of "é" are trailing separators, so the host ends in
    // "caf" while the instance name keeps its "é".
    const struct {
        const char* name;
        int port;
        const char* mode;
        const char* host;
    } cases[] = {
        {"Living Room", 8840, "nas", "quillet-living-room.local."},
        {"Café", 0, "local", "quillet-caf.local."},
    };
    for (const auto& c : cases) {
        // Starting the command truncates the log, so the second case cannot match text left by the
        // first.
        BackgroundCommand server(
            advertise_command(network->server(), c.name, "srv-42", c.port, c.mode),
            logs / "server.log");
        ASSERT_TRUE(server.wait_for("advertising", 30s)) << server.output();
        EXPECT_NE(server.output().find("Bonjour: advertising _quillet._tcp name=" +
                                       std::string(c.name) + " port=" + std::to_string(c.port)),
                  std::string::npos)
            << server.output();

        const auto found = resolve(network->client(), c.name);
        ASSERT_TRUE(found["found"]) << c.name << "\n" << server.output();
        EXPECT_EQ(found["name"], std::string(c.name) + "._quillet._tcp.local.");
        EXPECT_EQ(found["server"], c.host);
        EXPECT_EQ(found["port"], c.port);
        // Compared as an ordered list, so the same items in another order fail.
        EXPECT_EQ(found["txt"], (std::vector<std::string>{"api=1", std::string("mode=") + c.mode,
                                                          "version=0.2.1", "id=srv-42"}));
        EXPECT_EQ(found["addresses"], std::vector<std::string>{TestNetwork::server_address});
        EXPECT_EQ(server.finish(), 0);
    }
}

TEST(Advertise, KeepsTheAddressesCurrent) {
    MAKE_NETWORK(network);
    BackgroundCommand server(advertise_command(network->server(), "Den", "id", 8840, "nas"),
                             logs / "server.log");
    ASSERT_TRUE(server.wait_for("advertising", 30s)) << server.output();
    ASSERT_TRUE(resolve(network->client(), "Den")["found"]);

    // The new address is on the same device, so only the IPv4 part of the interface list changes
    // while the responder is running.
    formats::testing::run("ip -n " + network->server() + " addr add 10.213.0.7/24 dev " +
                          network->server_device());
    // The responder looks at the addresses every few seconds; a fresh client each time.
    auto found = nlohmann::json::object();
    // Stops as soon as two addresses are seen; when that never happens, the last answer is kept
    // for the check below to report.
    for (int attempt = 0; attempt < 15; ++attempt) {
        found = resolve(network->client(), "Den");
        if (found["addresses"].size() == 2) break;
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(found["addresses"],
              (std::vector<std::string>{TestNetwork::server_address, "10.213.0.7"}))
        << server.output();
}

TEST(Advertise, ANameTakenOnTheNetworkMovesToTheNextOne) {
    MAKE_NETWORK(network);
    BackgroundCommand first(advertise_command(network->server(), "Den", "first", 8840, "nas"),
                            logs / "first.log");
    ASSERT_TRUE(first.wait_for("advertising", 30s)) << first.output();
    // Makes sure the first server really holds the name before the second starts; otherwise either
    // of them could end up with "Den".
    ASSERT_TRUE(resolve(network->client(), "Den")["found"]);

    // Runs in the client's namespace, which makes it a second machine on the link with an address
    // of its own.
    BackgroundCommand second(advertise_command(network->client(), "Den", "second", 8841, "nas"),
                             logs / "second.log");
    ASSERT_TRUE(second.wait_for("advertising", 30s)) << second.output();
    auto moved = nlohmann::json::object();
    // value() supplies false for the empty object of the first pass, where "found" does not exist
    // yet.
    for (int attempt = 0; attempt < 10 && !moved.value("found", false); ++attempt)
        moved = resolve(network->server(), "Den #2", 5);
    ASSERT_TRUE(moved["found"]) << second.output();
    // Both names collide and move on separately: the instance from "Den" to "Den #2", the host
    // from "quillet-den" to "quillet-den-2".
    EXPECT_EQ(moved["server"], "quillet-den-2.local.");
    EXPECT_EQ(moved["port"], 8841);
    EXPECT_EQ(moved["txt"].back(), "id=second");
    EXPECT_EQ(moved["addresses"], std::vector<std::string>{TestNetwork::client_address});
    const auto kept = resolve(network->client(), "Den");
    EXPECT_EQ(kept["server"], "quillet-den.local.");
    EXPECT_EQ(kept["txt"].back(), "id=first");
}

TEST(Advertise, AResponderThatCannotStartIsLoggedAndNothingIsAdvertised) {
    MAKE_NETWORK(network);
    // Too few descriptors for the responder's sockets.
    for (const char* limit : {"4", "5"}) {
        // The variable stands before the whole command, so `ip` passes it on and the tool applies
        // the limit to itself. With descriptors 0 to 2 taken, a limit of 4 leaves room for one
        // more and 5 for two.
        BackgroundCommand server("QUILLET_TEST_FILE_LIMIT=" + std::string(limit) + " " +
                                     TestNetwork::in(network->server()) + QUILLET_DNSSD_ADVERTISE +
                                     " Den id 8840 nas",
                                 logs / "server.log");
        ASSERT_TRUE(server.wait_for("not advertising", 30s)) << server.output();
        EXPECT_NE(server.output().find("Bonjour unavailable error="), std::string::npos)
            << server.output();
        // Failing to advertise is no error for the tool: it still reads its input to the end and
        // exits with 0.
        EXPECT_EQ(server.finish(), 0);
    }
}

TEST(Advertise, ADescriptionTheResponderRefusesIsLoggedAndNothingIsAdvertised) {
    MAKE_NETWORK(network);
    // A DNS label holds at most 63 bytes, so 70 letters cannot be an instance name.
    const std::string long_name(70, 'n');
    BackgroundCommand server(advertise_command(network->server(), long_name, "id", 8840, "nas"),
                             logs / "server.log");
    ASSERT_TRUE(server.wait_for("not advertising", 30s)) << server.output();
    EXPECT_NE(server.output().find("Bonjour service info error=Invalid service name"),
              std::string::npos)
        << server.output();
    EXPECT_EQ(server.output().find("Bonjour: advertising"), std::string::npos);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace
}  // namespace quillet::dnssd
