#include "server/watcher/debouncer.hpp"

#include <gtest/gtest.h>

namespace quillet::watcher {
namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::filesystem::path>;

constexpr Debouncer::Clock::time_point t0{};

TEST(Debouncer, ReleasesAPathOnlyOnceItHasBeenQuietForTheDebounceTime) {
    Debouncer debouncer(5s);
    EXPECT_FALSE(debouncer.next_due());
    debouncer.changed("/m/a.flac", t0);
    debouncer.changed("/m/a.flac", t0 + 3s);  // still being written
    EXPECT_EQ(debouncer.next_due(), t0 + 8s);
    EXPECT_TRUE(debouncer.take_due(t0 + 7s).empty());
    const auto delivery = debouncer.take_due(t0 + 8s);
    EXPECT_EQ(delivery.paths, Paths{"/m/a.flac"});  // once, however often it changed
    EXPECT_FALSE(debouncer.next_due());
    EXPECT_TRUE(debouncer.take_due(t0 + 60s).empty());
}

TEST(Debouncer, DeliversEveryDuePathInOneBatchInTheOrderTheyFirstChanged) {
    Debouncer debouncer(5s);
    debouncer.changed("/m/b.flac", t0);
    debouncer.changed("/m/a.flac", t0 + 1s);
    debouncer.changed("/m/c.flac", t0 + 4s);
    debouncer.changed("/m/b.flac", t0 + 2s);
    auto first = debouncer.take_due(t0 + 7s);
    EXPECT_EQ(first.paths, (Paths{"/m/b.flac", "/m/a.flac"}));
    EXPECT_EQ(debouncer.next_due(), t0 + 9s);
    // A path that comes back after its delivery is pending anew.
    debouncer.changed("/m/a.flac", t0 + 8s);
    EXPECT_EQ(debouncer.take_due(t0 + 9s).paths, Paths{"/m/c.flac"});
    EXPECT_EQ(debouncer.take_due(t0 + 13s).paths, Paths{"/m/a.flac"});
}

TEST(Debouncer, RescanWaitsForQuietAndErrorsGoOutAtOnce) {
    Debouncer debouncer(5s);
    debouncer.rescan(t0);
    debouncer.rescan(t0 + 2s);
    debouncer.error("lost");
    EXPECT_EQ(debouncer.next_due(), Debouncer::Clock::time_point::min());
    auto now = debouncer.take_due(t0 + 2s);
    EXPECT_EQ(now.errors, std::vector<std::string>{"lost"});
    EXPECT_FALSE(now.rescan);
    EXPECT_EQ(debouncer.next_due(), t0 + 7s);
    EXPECT_TRUE(debouncer.take_due(t0 + 7s).rescan);
    EXPECT_FALSE(debouncer.next_due());
}

TEST(Debouncer, TakeAllEmptiesEverythingWhetherDueOrNot) {
    Debouncer debouncer(5s);
    debouncer.changed("/m/a.flac", t0);
    debouncer.rescan(t0);
    debouncer.error("e");
    const auto all = debouncer.take_all();
    EXPECT_EQ(all.paths, Paths{"/m/a.flac"});
    EXPECT_TRUE(all.rescan);
    EXPECT_EQ(all.errors.size(), 1u);
    EXPECT_TRUE(debouncer.take_all().empty());
    EXPECT_FALSE(debouncer.next_due());
}

}  // namespace
}  // namespace quillet::watcher
