/*
 * Checks line format, shared output and level filtering through real loggers and captured standard
 * output. Loggers and levels live in spdlog's process-wide registry and outlast a test, so the
 * fixture sets the level to info before and after each of its tests. The environment test runs in
 * a child process instead.
 */
#include "core/log/log.hpp"

#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace quillet::log {
namespace {

using spdlog::level::level_enum;

// What one call of `write` puts on standard output.
template <typename Write>
std::string captured_stdout(Write write) {
    // Capturing redirects the process's standard output until the matching Get call restores it,
    // so the two must stay paired and captures cannot nest.
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

class Log : public testing::Test {
  protected:
    void SetUp() override {
        // Repeated calls keep the same sink, a function-local static, and only reread the
        // environment. Setting info afterwards overrides whatever level the environment named.
        init();
        set_levels("info");
    }
    void TearDown() override { set_levels("info"); }
};

TEST_F(Log, WritesOneLineWithTimeLevelAreaAndMessage) {
    const auto logger = get("catalogue");
    const std::string out = captured_stdout([&] {
        logger->info("scanned {} files", 42);
        logger->warn("slow disk");
        logger->flush();
    });
    // regex_match must cover the whole output, so an extra or missing line fails too. The level
    // prints as "warning" although the method is warn().
    const std::regex expected(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} info catalogue: scanned 42 files\n"
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} warning catalogue: slow disk\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST_F(Log, AreasShareOneSinkAndKeepTheirLogger) {
    const auto scanner = get("scanner");
    const auto http = get("http");
    EXPECT_EQ(get("scanner"), scanner);
    EXPECT_NE(http, scanner);
    EXPECT_EQ(scanner->name(), "scanner");
    ASSERT_EQ(scanner->sinks().size(), 1u);
    ASSERT_EQ(http->sinks().size(), 1u);
    // Comparing the shared pointers checks that both loggers hold the same sink object, not merely
    // equal ones.
    EXPECT_EQ(scanner->sinks()[0], http->sinks()[0]);
    const std::string out = captured_stdout([&] {
        scanner->info("one");
        http->info("two");
    });
    EXPECT_NE(out.find(" info scanner: one\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" info http: two\n"), std::string::npos) << out;
}

TEST_F(Log, WarnFiltersInfo) {
    const auto logger = get("filtered");
    // The logger already exists here, so the new level has to reach loggers made earlier.
    set_levels("warn");
    const std::string out = captured_stdout([&] {
        logger->info("hidden");
        logger->warn("shown");
        logger->error("also shown");
    });
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    EXPECT_NE(out.find(" warning filtered: shown\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" error filtered: also shown\n"), std::string::npos) << out;
}

TEST_F(Log, LevelsPerArea) {
    const auto scanner = get("scanner");
    const auto http = get("http");
    set_levels("info,scanner=debug");
    // http has no entry of its own and takes the global level.
    EXPECT_EQ(scanner->level(), level_enum::debug);
    EXPECT_EQ(http->level(), level_enum::info);
    // A logger made after the levels were set gets its own level too.
    set_levels("warn,late=trace");
    // Areas match by their whole name: "later" does not pick up the entry for "late" and gets the
    // global warn.
    EXPECT_EQ(get("late")->level(), level_enum::trace);
    EXPECT_EQ(get("later")->level(), level_enum::warn);
    // A new filter replaces the previous one, so scanner loses its earlier debug level.
    EXPECT_EQ(scanner->level(), level_enum::warn);

    const std::string out = captured_stdout([&] { get("late")->trace("fine detail"); });
    EXPECT_NE(out.find(" trace late: fine detail\n"), std::string::npos) << out;
}

TEST_F(Log, LevelTextIsForgiving) {
    const auto logger = get("forgiving");
    set_levels("ERROR");
    EXPECT_EQ(logger->level(), level_enum::err);
    set_levels("");  // changes nothing
    EXPECT_EQ(logger->level(), level_enum::err);
    set_levels("loud");  // an unknown level name is ignored
    EXPECT_EQ(logger->level(), level_enum::err);
    // Unlike "loud", "off" is a real level name and takes effect.
    set_levels("off");
    EXPECT_EQ(logger->level(), level_enum::off);
}

// init() reads SPDLOG_LEVEL; the variable is set only inside the forked child of the death test,
// so this process's environment stays as it is.
TEST(LogInit, ReadsTheLevelFromTheEnvironment) {
    // This style runs the test program anew for the child, so no loggers or levels from earlier
    // tests are present there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its result through the exit status: 0 only if catalogue follows the global
    // warn and scanner its own debug level.
    EXPECT_EXIT(
        {
            ::setenv("SPDLOG_LEVEL", "warn,scanner=debug", 1);
            init();
            const bool ok = !get("catalogue")->should_log(level_enum::info) &&
                            get("catalogue")->should_log(level_enum::warn) &&
                            get("scanner")->should_log(level_enum::debug);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillet::log
