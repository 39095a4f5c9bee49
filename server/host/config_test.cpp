/*
 * Checks the reading of the configuration against made-up environments, without touching the
 * variables of the test process. Each case builds a map, wraps it as a lookup function and passes
 * it to read_config, mostly through a helper that supplies "machine" as the host name and expects
 * success. Tables of values then probe the edges of each rule: limits, signs, blanks and exact
 * spellings. The refused bind addresses call read_config directly, because they need the error and
 * their own host name callback.
 */
#include "server/host/config.hpp"

#include <map>

#include <gtest/gtest.h>

namespace quillet::host {
namespace {

Environment fake(std::map<std::string, std::string> values) {
    // The map is moved into the function, which therefore owns its values and can outlive this
    // call. A missing key gives none, while a key with an empty value gives an empty string, so
    // tests can tell the two apart.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

Config read(std::map<std::string, std::string> values) {
    auto config = read_config(fake(std::move(values)), [] { return std::string("machine"); });
    // The message is evaluated only when the check fails, which matters because error() may not be
    // called on a success. The test then goes on with a default Config instead of reading a value
    // that is not there.
    EXPECT_TRUE(config) << config.error();
    return config.value_or(Config{});
}

TEST(EnvNonempty, BlankOrInvalidTextCountsAsUnset) {
    const auto env =
        fake({{"A", "  x "}, {"B", " \t\n"}, {"C", "\xFF"}, {"D", ""}, {"E", "\xE3\x80\x80"}});
    EXPECT_EQ(env_nonempty(env, "A"), "  x ");  // used untrimmed
    EXPECT_FALSE(env_nonempty(env, "B"));
    // The byte 0xFF cannot occur in UTF-8, so the value is refused although it is not blank.
    EXPECT_FALSE(env_nonempty(env, "C"));
    EXPECT_FALSE(env_nonempty(env, "D"));
    EXPECT_FALSE(env_nonempty(env, "E"));  // U+3000 is white space too
    EXPECT_FALSE(env_nonempty(env, "missing"));
}

TEST(ReadConfig, LocalDefaults) {
    // HOME is the only variable set, so everything else shows a default; "machine" comes from the
    // callback in read().
    const Config config = read({{"HOME", "/home/me"}});
    EXPECT_EQ(config.mode, model::ServerMode::local);
    EXPECT_EQ(config.bind, "127.0.0.1");
    EXPECT_TRUE(config.loopback);
    EXPECT_EQ(config.port, 8840);
    EXPECT_EQ(config.name, "machine");
    EXPECT_TRUE(config.music_dirs.empty());
    EXPECT_EQ(config.data_dir, "/home/me/.local/share/quillet/server");
    EXPECT_EQ(config.backups_dir(), "/home/me/.local/share/quillet/server/backups");
    EXPECT_EQ(config.nightly_hour, 3);
    EXPECT_FALSE(config.exit_with_parent);
    EXPECT_TRUE(config.bonjour_allowed);

    EXPECT_EQ(read({{"HOME", "/home/me"}, {"XDG_DATA_HOME", "/xdg"}}).data_dir,
              "/xdg/quillet/server");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say; without HOME "." stands in.
    EXPECT_EQ(read({{"XDG_DATA_HOME", "rel"}}).data_dir, "./.local/share/quillet/server");
}

TEST(ReadConfig, NasDefaults) {
    // HOME is left out on purpose: the data folder of this mode does not depend on it.
    const Config config = read({{"QUILLET_MODE", "nas"}});
    EXPECT_EQ(config.mode, model::ServerMode::nas);
    EXPECT_EQ(config.bind, "0.0.0.0");
    EXPECT_FALSE(config.loopback);
    EXPECT_EQ(config.music_dirs, std::vector<std::string>{"/music"});
    EXPECT_EQ(config.data_dir, "/data");
    // Only the exact text "nas" selects the mode; a different case or a blank at either end falls
    // back to local without an error.
    for (const char* other : {" nas", "NAS", "nas ", "local", "x"})
        EXPECT_EQ(read({{"QUILLET_MODE", other}}).mode, model::ServerMode::local) << other;
}

// A number that breaks its rule is not an error: the field keeps its default, so 8840 and 3 in the
// tables below mostly mean "refused". Port 0 is a real value, and 65535 is the highest port below
// the limit of 65536.
TEST(ReadConfig, EachVariableByItsRule) {
    const struct {
        const char* port;
        std::uint16_t expected;
    } ports[] = {{"+8841", 8841},
                 {"70000", 8840},
                 {"-1", 8840},
                 {"1 2", 8840},
                 {"abc", 8840},
                 {"+", 8840},
                 {"0", 0},
                 {"65535", 65535},
                 {" 80", 8840},
                 {"++80", 8840},
                 {"99999999999999999999999", 8840}};
    for (const auto& c : ports)
        EXPECT_EQ(read({{"QUILLET_PORT", c.port}}).port, c.expected) << c.port;

    // The limit is 24, so "23" is the last hour taken. "24" reaches the limit at its second digit
    // and leaves the default of 3.
    const struct {
        const char* hour;
        int expected;
    } hours[] = {{"24", 3}, {"a", 3}, {"0", 0}, {"+5", 5}, {"23", 23}, {"-1", 3}};
    for (const auto& c : hours)
        EXPECT_EQ(read({{"QUILLET_NIGHTLY_HOUR", c.hour}}).nightly_hour, c.expected) << c.hour;

    EXPECT_EQ(read({{"QUILLET_MUSIC_DIR", "/a::/b"}}).music_dirs,
              (std::vector<std::string>{"/a", "", "/b"}));
    // The colon at the end adds an empty folder, because the splitter also stores what follows the
    // last colon.
    EXPECT_EQ(read({{"QUILLET_MUSIC_DIR", "/a:"}}).music_dirs,
              (std::vector<std::string>{"/a", ""}));
    // Blanks around a name are kept; only a name made of nothing but blanks gives way to the host
    // name.
    EXPECT_EQ(read({{"QUILLET_NAME", " Den "}}).name, " Den ");
    EXPECT_EQ(read({{"QUILLET_NAME", "   "}}).name, "machine");
    EXPECT_EQ(read({{"QUILLET_DATA_DIR", "/srv/q"}}).data_dir, "/srv/q");
    EXPECT_TRUE(read({{"QUILLET_EXIT_WITH_PARENT", "1"}}).exit_with_parent);
    // The two switches react to one text each: "true" does not turn this one on, and "false" below
    // does not turn Bonjour off.
    EXPECT_FALSE(read({{"QUILLET_EXIT_WITH_PARENT", "true"}}).exit_with_parent);
    EXPECT_FALSE(read({{"QUILLET_BONJOUR", "0"}}).bonjour_allowed);
    EXPECT_TRUE(read({{"QUILLET_BONJOUR", "false"}}).bonjour_allowed);
}

TEST(ReadConfig, AllowedHostsAndClientTimeLimits) {
    EXPECT_TRUE(read({}).allowed_hosts.empty());
    // Cut at the commas this gives four pieces; the second and the last are empty after trimming,
    // which leaves two names.
    EXPECT_EQ(read({{"QUILLET_ALLOWED_HOSTS", " music.example.com ,, b.example,"}}).allowed_hosts,
              (std::vector<std::string>{"music.example.com", "b.example"}));
    // The comma makes the value count as set, so the empty list comes from dropping both blank
    // pieces.
    EXPECT_TRUE(read({{"QUILLET_ALLOWED_HOSTS", " , "}}).allowed_hosts.empty());

    const Config defaults = read({});
    EXPECT_EQ(defaults.header_timeout, std::chrono::seconds(30));
    EXPECT_EQ(defaults.body_timeout, std::chrono::seconds(30));
    EXPECT_EQ(defaults.idle_timeout, std::chrono::seconds(60));
    // Header and body limits share the default of 30, so one table serves both. "86400" is exactly
    // a day and passes, "86401" does not, and "1.5" stops at the dot.
    const struct {
        const char* value;
        long expected;
    } seconds[] = {{"1", 1},  {"+5", 5},  {"86400", 86400}, {"86401", 30},
                   {"0", 30}, {"-1", 30}, {"1.5", 30},      {"x", 30}};
    for (const auto& c : seconds) {
        EXPECT_EQ(read({{"QUILLET_HEADER_TIMEOUT", c.value}}).header_timeout.count(), c.expected)
            << c.value;
        EXPECT_EQ(read({{"QUILLET_BODY_TIMEOUT", c.value}}).body_timeout.count(), c.expected)
            << c.value;
    }
    EXPECT_EQ(read({{"QUILLET_IDLE_TIMEOUT", "7"}}).idle_timeout, std::chrono::seconds(7));
    // Zero would mean no waiting at all and is refused, which shows here as this limit's own
    // default of 60.
    EXPECT_EQ(read({{"QUILLET_IDLE_TIMEOUT", "0"}}).idle_timeout, std::chrono::seconds(60));
}

TEST(ReadConfig, TestNightsTakeOnlyPlainStamps) {
    EXPECT_TRUE(read({}).test_nightly_stamps.empty());
    // Trimming rescues the first two stamps. "../x" fails on its dots and slash, and "a b" on the
    // blank inside, which trimming does not reach.
    EXPECT_EQ(read({{"QUILLET_TEST_NIGHTLY_STAMPS", " 20240101,,20240102 ,../x,a b,2024-1"}})
                  .test_nightly_stamps,
              (std::vector<std::string>{"20240101", "20240102", "2024-1"}));
}

TEST(ReadConfig, UpnpAndAdvertisingFollowTheBindAddress) {
    const struct {
        std::map<std::string, std::string> env;
        bool upnp;
        bool advertise;
    } cases[] = {
        {{{"QUILLET_BIND", "0.0.0.0"}}, true, true},
        {{{"QUILLET_BIND", "127.0.0.1"}}, false, false},
        {{{"QUILLET_BIND", "::1"}}, false, false},
        {{{"QUILLET_BIND", "0.0.0.0"}, {"QUILLET_BONJOUR", "0"}}, true, false},
        {{{"QUILLET_BIND", "0.0.0.0"}, {"QUILLET_BONJOUR", "false"}}, true, true},
        {{{"QUILLET_MODE", "nas"}}, true, true},
    };
    for (const auto& c : cases) {
        const Config config = read(c.env);
        EXPECT_EQ(config.starts_upnp(), c.upnp) << config.bind;
        EXPECT_EQ(config.advertises(), c.advertise) << config.bind;
    }
}

// A blank value counts as unset and gives the default address, not an error. Any address in
// 127.x.x.x is loopback, but "::", which stands for all interfaces, is not.
TEST(ReadConfig, BindAddress) {
    const struct {
        const char* value;
        const char* bind;
        bool loopback;
    } good[] = {{"0.0.0.0", "0.0.0.0", false},
                {"::", "::", false},
                {"::1", "::1", true},
                {"127.8.9.10", "127.8.9.10", true},
                {"192.168.1.2", "192.168.1.2", false},
                {"   ", "127.0.0.1", true}};
    for (const auto& c : good) {
        const Config config = read({{"QUILLET_BIND", c.value}});
        EXPECT_EQ(config.bind, c.bind) << c.value;
        EXPECT_EQ(config.loopback, c.loopback) << c.value;
    }
    EXPECT_EQ(read({{"QUILLET_BIND", "::1"}}).address(8840), "[::1]:8840");

    bool named = false;
    // A leading blank is not trimmed away, names are not looked up, and brackets belong only to
    // the output of address(). The scope suffix is refused by its percent sign even where the
    // address library accepts it.
    for (const char* bad : {" 127.0.0.1", "localhost", "[::1]", "1.2.3", "fe80::1%lo"}) {
        auto config = read_config(fake({{"QUILLET_BIND", bad}}), [&] {
            named = true;
            return std::string("machine");
        });
        // Ends the test at the first address wrongly accepted, since error() below needs a failed
        // result.
        ASSERT_FALSE(config) << bad;
        EXPECT_TRUE(config.error().starts_with("QUILLET_BIND must be an IP address: "))
            << config.error();
    }
    EXPECT_FALSE(named);  // the bind address is read before the name
}

}  // namespace
}  // namespace quillet::host
