/*
 * Checks what describe puts into a description and which names and ids check turns down, testing
 * the length limits from both sides. No responder is started.
 */
#include "server/dnssd/service_description.hpp"

#include <gtest/gtest.h>

namespace quillet::dnssd {
namespace {

using Txt = std::vector<std::pair<std::string, std::string>>;

TEST(ServiceDescription, HoldsTheNameHostPortAndTxtKeysInOrder) {
    const auto nas = describe("Café Bar", "c0ffee-id", 8840, model::ServerMode::nas);
    EXPECT_EQ(nas.instance, "Café Bar");  // the name itself keeps every character
    EXPECT_EQ(nas.type, "_quillet._tcp");
    EXPECT_EQ(nas.domain, "local");
    // The é is dropped and the space becomes a hyphen, so "Café Bar" gives "caf-bar" after the
    // prefix.
    EXPECT_EQ(nas.host, "quillet-caf-bar");
    EXPECT_EQ(nas.port, 8840);
    EXPECT_EQ(nas.txt,
              (Txt{{"api", "1"}, {"mode", "nas"}, {"version", "0.2.1"}, {"id", "c0ffee-id"}}));
    EXPECT_TRUE(check(nas));

    // Port 0 passes because check does not look at the port.
    const auto local = describe("Home", "id", 0, model::ServerMode::local);
    EXPECT_EQ(local.port, 0);
    EXPECT_EQ(local.txt[0], (std::pair<std::string, std::string>{"api", "1"}));
    EXPECT_EQ(local.txt[1], (std::pair<std::string, std::string>{"mode", "local"}));
    EXPECT_TRUE(check(local));
}

TEST(ServiceDescription, CheckRefusesWhatTheResponderCannotTake) {
    // Each row goes over one limit. The first name has 65 bytes. The 56 letters are a valid
    // instance name, but with the 8 bytes of "quillet-" they make a label of 64, one over the 63
    // that DNS allows. The id item is "id=" plus 253 bytes, 256 in all and one over its limit.
    const struct {
        const char* what;
        std::string name;
        std::string id;
        const char* error;
    } cases[] = {
        {"a name over 63 bytes", std::string(64, 'x') + " ", "id", "Invalid service name"},
        {"a label too long for a host name", std::string(56, 'a'), "id", "Invalid host name"},
        {"an id too long for a TXT item", "Home", std::string(253, 'i'), "Invalid record"},
    };
    for (const auto& c : cases) {
        const auto result = check(describe(c.name, c.id, 8840, model::ServerMode::nas));
        ASSERT_FALSE(result) << c.what;
        EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
    }
    // The longest that fit: 63 bytes of name, 55 letters of label, 252 bytes of id.
    EXPECT_TRUE(check(describe(std::string(55, 'a') + "!!!!!!!!", std::string(252, 'i'), 1,
                               model::ServerMode::local)));
}

}  // namespace
}  // namespace quillet::dnssd
