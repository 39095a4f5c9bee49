/*
 * Pins the accepted forms of the Host header and the comparison of an Origin with the request's
 * Host. Both tests are tables of literal inputs, and a failing row prints its input. Many refused
 * rows differ from an accepted one by a single detail, which shows where each rule stops.
 */
#include "server/http/host_rule.hpp"

#include <gtest/gtest.h>

#include "server/http/origin.hpp"

namespace quillet::http {
namespace {

TEST(HostRule, AcceptsOnlyNamesAPageCannotRebindOrTheConfiguredOnes) {
    // These names all contain a dot and none ends in ".local", so they can pass only through the
    // rule itself. "Other.Example" is in mixed case to show that the configured side is compared
    // without regard to case too.
    const HostRule rule{.machine_name = "studio.lan",
                        .allowed_names = {"music.example.com", "Other.Example"}};
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        // IP literals, with or without a port.
        {"192.168.1.20", true},
        {"192.168.1.20:8840", true},
        {"[::1]", true},
        {"[fe80::1]:8840", true},
        {"::1", false},  // IPv6 only in brackets
        {"[nas]:8840", false},
        {"[::1]x", false},
        {"1.2.3", false},  // not an address, and dotted
        // Names that resolve only on this network.
        {"localhost", true},
        {"LocalHost:8840", true},
        {"nas", true},
        {"nas:8840", true},
        {"living-room.local", true},
        {"Living-Room.LOCAL:8840", true},
        {".local", false},
        {"nas.local.", false},
        {"localhost.", false},
        // The machine's own name and the configured ones, in any case.
        {"studio.lan", true},
        {"STUDIO.lan:8840", true},
        {"music.example.com", true},
        {"music.example.com:443", true},
        {"other.example", true},
        {"www.music.example.com", false},
        {"example.com", false},
        // Everything else.
        {"evil.example", false},
        {"evil.example:8840", false},
        {"127.0.0.1.nip.io", false},
        {"evil.local.example", false},
        {"", false},
        {":8840", false},
        {"nas:", false},
        {"nas:80a", false},
        {"nas:80:80", false},
        {"na s", false},
        {"nas/x", false},
        {"user@nas", false},
        {"a..local", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_accepted_host(c.host, rule), c.accepted) << c.host;
    // With an empty rule the same name is refused, so its acceptance above came from machine_name.
    EXPECT_FALSE(is_accepted_host("studio.lan", HostRule{}));
}

TEST(OwnOrigin, SchemeAndTheRequestsHostExactly) {
    // The port must match as written: an https origin without one does not equal a Host ending in
    // ":443", although that is the scheme's default. Case and one trailing slash make no
    // difference. Browsers send "null" for an origin they will not name, and it matches no host.
    // Empty hosts are refused even when the origin is just as empty.
    const struct {
        const char* origin;
        const char* host;
        bool own;
    } cases[] = {
        {"http://nas.local:8840", "nas.local:8840", true},
        {"HTTP://NAS.local:8840/", "nas.local:8840", true},
        {"https://music.example.com", "music.example.com", true},
        {"https://music.example.com", "music.example.com:443", false},
        {"http://nas.local:8840", "nas.local:8841", false},
        {"ftp://nas.local", "nas.local", false},
        {"http://", "", false},
        {"https://", "https://", false},
        {"null", "nas", false},
        {"http://nas", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_own_origin(c.origin, c.host), c.own) << c.origin << " " << c.host;
}

}  // namespace
}  // namespace quillet::http
