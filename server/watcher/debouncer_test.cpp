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

TEST(Debouncer, WaitsForTheWholeWatchToBeQuietAndDeliversEverythingInOneBatch) {
    Debouncer debouncer(5s);
    debouncer.changed("/m/b.flac", t0);
    debouncer.changed("/m/a.flac", t0 + 1s);
    debouncer.changed("/m/c.flac", t0 + 4s);
    debouncer.changed("/m/b.flac", t0 + 2s);
    EXPECT_EQ(debouncer.next_due(), t0 + 9s);
    // b and a have been quiet long enough, but c is still settling.
    EXPECT_TRUE(debouncer.take_due(t0 + 7s).empty());
    EXPECT_EQ(debouncer.take_due(t0 + 9s).paths, (Paths{"/m/b.flac", "/m/a.flac", "/m/c.flac"}));
    EXPECT_FALSE(debouncer.next_due());
    // A path that comes back after its delivery is pending anew.
    debouncer.changed("/m/a.flac", t0 + 10s);
    EXPECT_EQ(debouncer.take_due(t0 + 15s).paths, Paths{"/m/a.flac"});
}

// What the watcher's thread does: each event is noted when it is read and every look delivers
// what is due; between events the thread sleeps until the next thing falls due.
struct Watching {
    Debouncer debouncer{5s};
    std::vector<std::pair<Debouncer::Clock::duration, Delivery>> deliveries;

    void until(Debouncer::Clock::time_point when) {
        for (auto due = debouncer.next_due(); due && *due <= when; due = debouncer.next_due()) {
            if (auto delivery = debouncer.take_due(*due); !delivery.empty())
                deliveries.emplace_back(*due - t0, std::move(delivery));
        }
    }
    void changed(const std::string& path, Debouncer::Clock::time_point when) {
        until(when);
        debouncer.changed(path, when);
        if (auto delivery = debouncer.take_due(when); !delivery.empty())
            deliveries.emplace_back(when - t0, std::move(delivery));
    }
};

// 2,000 files copied in one after another over four seconds ask for one scan, not one for each
// moment a file of the copy turned quiet.
TEST(Debouncer, AFolderCopiedInFileByFileIsOneBatch) {
    Watching run;
    for (int i = 0; i < 2000; ++i) {
        const auto path = "/m/New/" + std::to_string(i) + ".flac";
        run.changed(path, t0 + i * 2ms);
        run.changed(path, t0 + i * 2ms + 1ms);  // written, then closed
    }
    run.until(t0 + 60s);
    ASSERT_EQ(run.deliveries.size(), 1u);
    EXPECT_EQ(run.deliveries[0].first, 3999ms + 5s);
    EXPECT_EQ(run.deliveries[0].second.paths.size(), 2000u);
}

// Changes that never pause (a file written for minutes) hold the others back for at most twelve
// quiet times; then what is quiet goes out, and the next batch waits as long again. The file
// that keeps changing goes out once it is quiet.
TEST(Debouncer, ChangesThatNeverPauseLetTheQuietPathsOutOnceAMinute) {
    Watching run;
    for (int second = 0; second < 150; ++second) {
        const auto now = t0 + std::chrono::seconds(second);
        if (second == 0) run.changed("/m/a.flac", now);
        if (second == 30) run.changed("/m/b.flac", now);
        if (second == 70) run.changed("/m/c.flac", now);
        if (second == 100) run.debouncer.rescan(now);
        if (second < 140) run.changed("/m/growing.flac", now);
    }
    run.until(t0 + 300s);
    ASSERT_EQ(run.deliveries.size(), 3u);
    EXPECT_EQ(run.deliveries[0].first, 60s);
    EXPECT_EQ(run.deliveries[0].second.paths, (Paths{"/m/a.flac", "/m/b.flac"}));
    EXPECT_EQ(run.deliveries[1].first, 120s);
    EXPECT_EQ(run.deliveries[1].second.paths, Paths{"/m/c.flac"});
    EXPECT_TRUE(run.deliveries[1].second.rescan);
    EXPECT_EQ(run.deliveries[2].first, 144s);
    EXPECT_EQ(run.deliveries[2].second.paths, Paths{"/m/growing.flac"});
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
