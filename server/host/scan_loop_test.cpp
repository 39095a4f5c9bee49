#include "server/host/scan_loop.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

namespace quillet::host {
namespace {

using namespace std::chrono_literals;

// A catalogue stand-in that records the scans and the messages.
struct Recorder {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::pair<std::int64_t, bool>> scans;
    std::vector<std::string> messages;
    std::vector<std::vector<std::string>> online;
    bool hold = false;     // the next scan waits until released or stopped
    bool stopped = false;  // a held scan ended by its stop request
    std::function<catalogue::Result<model::ScanReport>(std::int64_t)> report = [](std::int64_t id) {
        return model::ScanReport{.sourceId = id, .online = true};
    };
    std::function<catalogue::Result<std::vector<model::Source>>()> sources = [] {
        return std::vector<model::Source>{model::Source{.id = 1, .name = "a", .root = "/a"}};
    };

    ScanWork work() {
        return ScanWork{
            .scan = [this](std::int64_t id, bool full,
                           std::stop_token stop) -> catalogue::Result<model::ScanReport> {
                std::unique_lock lock(mutex);
                scans.emplace_back(id, full);
                changed.notify_all();
                if (!changed.wait(lock, stop, [this] { return !hold; })) {
                    stopped = true;
                    return std::unexpected(catalogue::db::Error{9, "scan stopped"});
                }
                return report(id);
            },
            .sources = [this] { return sources(); },
            .broadcast =
                [this](std::string message) {
                    std::lock_guard lock(mutex);
                    messages.push_back(std::move(message));
                    changed.notify_all();
                },
            .online =
                [this](std::vector<std::string> roots) {
                    std::lock_guard lock(mutex);
                    online.push_back(std::move(roots));
                    changed.notify_all();
                },
        };
    }
    void wait_messages(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return messages.size() >= count; }));
    }
};

const std::string status_one =
    R"({"type":"source.status","sources":[{"id":1,"name":"a","root":"/a","online":false,)"
    R"("writable":false,"lastScanAt":null}]})";

TEST(ScanLoop, RequestsQueuedDuringAScanMergeIntoOneFullScan) {
    Recorder recorder;
    recorder.hold = true;
    auto queue = std::make_shared<api::RescanQueue>();
    ScanLoop loop(queue, recorder.work(), {1});
    queue->send(false);
    {
        std::unique_lock lock(recorder.mutex);
        ASSERT_TRUE(recorder.changed.wait_for(lock, 10s, [&] { return !recorder.scans.empty(); }));
    }
    for (bool full : {false, false, true, false, false})
        EXPECT_TRUE(queue->send(full));
    {
        std::lock_guard lock(recorder.mutex);
        recorder.hold = false;
    }
    recorder.changed.notify_all();
    recorder.wait_messages(2);
    std::this_thread::sleep_for(200ms);  // room for a wrong third scan to show
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.scans, (std::vector<std::pair<std::int64_t, bool>>{{1, false}, {1, true}}));
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{status_one, status_one}));
}

TEST(ScanLoop, WhatEachOutcomeBroadcasts) {
    const std::string changed = library_changed_message();
    EXPECT_EQ(changed, R"({"type":"library.changed"})");
    const struct {
        const char* name;
        model::ScanReport report;
        bool fails;
        bool announces_change;
    } cases[] = {
        {"nothing changed", {.online = true, .filesSeen = 9, .durationMs = 5}, false, false},
        {"only failures", {.online = true, .failed = 3}, false, false},
        {"added", {.online = true, .added = 1}, false, true},
        {"updated", {.online = true, .updated = 2}, false, true},
        {"moved", {.online = true, .moved = 1}, false, true},
        {"missing", {.online = true, .missing = 1}, false, true},
        {"went offline", {.online = false}, false, true},
        {"scan failed", {}, true, false},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        recorder.report = [&](std::int64_t id) -> catalogue::Result<model::ScanReport> {
            if (c.fails) return std::unexpected(catalogue::db::Error{1, "no"});
            auto report = c.report;
            report.sourceId = id;
            return report;
        };
        auto queue = std::make_shared<api::RescanQueue>();
        ScanLoop loop(queue, recorder.work(), {1, 2});
        queue->send(false);
        recorder.wait_messages(c.announces_change ? 2 : 1);
        std::lock_guard lock(recorder.mutex);
        // A source that fails does not keep the next one from being scanned.
        EXPECT_EQ(recorder.scans.size(), 2u) << c.name;
        std::vector<std::string> expected;
        if (c.announces_change) expected.push_back(changed);
        expected.push_back(status_one);
        EXPECT_EQ(recorder.messages, expected) << c.name;
    }
}

TEST(ScanLoop, NoSourcesFailedListAndAbnormalEnd) {
    Recorder recorder;
    recorder.sources = []() -> catalogue::Result<std::vector<model::Source>> {
        return std::unexpected(catalogue::db::Error{1, "locked"});
    };
    auto queue = std::make_shared<api::RescanQueue>();
    {
        ScanLoop loop(queue, recorder.work(), {});
        queue->send(false);
        recorder.wait_messages(1);
    }
    EXPECT_TRUE(recorder.scans.empty());
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{R"({"type":"source.status","sources":[]})"});
    EXPECT_FALSE(queue->send(true));  // the reader is gone

    // A scan that throws broadcasts nothing; the loop still serves the next request.
    Recorder throwing;
    int calls = 0;
    throwing.report = [&](std::int64_t id) -> catalogue::Result<model::ScanReport> {
        if (++calls == 1) throw std::runtime_error("boom");
        return model::ScanReport{.sourceId = id, .online = true};
    };
    auto second = std::make_shared<api::RescanQueue>();
    ScanLoop loop(second, throwing.work(), {1});
    second->send(false);
    {
        std::unique_lock lock(throwing.mutex);
        ASSERT_TRUE(
            throwing.changed.wait_for(lock, 10s, [&] { return throwing.scans.size() == 1; }));
    }
    second->send(false);
    throwing.wait_messages(1);
    std::lock_guard lock(throwing.mutex);
    EXPECT_EQ(throwing.scans.size(), 2u);
    EXPECT_EQ(throwing.messages, std::vector<std::string>{status_one});
}

// Stopping (as on SIGTERM) ends the running scan through its token, starts no other scan and
// broadcasts nothing; the destructor then returns without waiting for the scan to finish.
TEST(ScanLoop, StopEndsTheRunningScanAndStartsNoOther) {
    Recorder recorder;
    recorder.hold = true;
    auto queue = std::make_shared<api::RescanQueue>();
    auto loop = std::make_unique<ScanLoop>(queue, recorder.work(), std::vector<std::int64_t>{1, 2});
    queue->send(false);
    {
        std::unique_lock lock(recorder.mutex);
        ASSERT_TRUE(recorder.changed.wait_for(lock, 10s, [&] { return !recorder.scans.empty(); }));
    }
    queue->send(true);  // waiting when the stop comes: dropped
    loop->stop();
    loop.reset();  // never released: only the stop ends the held scan
    EXPECT_TRUE(recorder.stopped);
    EXPECT_EQ(recorder.scans.size(), 1u);  // the second source is not scanned
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(recorder.online.empty());
}

// Finishing (as when start-up fails after the first scan was asked for) lets the running scan
// scan every source to its end, refuses new requests, starts no further scan and broadcasts
// nothing.
TEST(ScanLoop, FinishWaitsForTheRunningScanToItsEnd) {
    Recorder recorder;
    recorder.hold = true;
    auto queue = std::make_shared<api::RescanQueue>();
    ScanLoop loop(queue, recorder.work(), {1, 2});
    queue->send(false);
    {
        std::unique_lock lock(recorder.mutex);
        ASSERT_TRUE(recorder.changed.wait_for(lock, 10s, [&] { return !recorder.scans.empty(); }));
    }
    queue->send(true);  // waiting behind the running scan: not started
    std::atomic<bool> finished = false;
    std::thread finisher([&] {
        loop.finish();
        finished = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(finished);  // the held scan is not cut short
    EXPECT_FALSE(queue->send(false));
    {
        std::lock_guard lock(recorder.mutex);
        recorder.hold = false;
    }
    recorder.changed.notify_all();
    finisher.join();
    EXPECT_FALSE(recorder.stopped);
    EXPECT_EQ(recorder.scans, (std::vector<std::pair<std::int64_t, bool>>{{1, false}, {2, false}}));
    EXPECT_TRUE(recorder.messages.empty());
}

// After each scan the folders found online go to the watch, so one that went away and came back
// is watched again; folders offline or failing are not named.
TEST(ScanLoop, NamesTheFoldersFoundOnline) {
    Recorder recorder;
    recorder.sources = [] {
        return std::vector<model::Source>{{.id = 1, .name = "a", .root = "/a"},
                                          {.id = 2, .name = "b", .root = "/b"},
                                          {.id = 3, .name = "c", .root = "/c"}};
    };
    recorder.report = [](std::int64_t id) -> catalogue::Result<model::ScanReport> {
        if (id == 3) return std::unexpected(catalogue::db::Error{13, "database or disk is full"});
        return model::ScanReport{.sourceId = id, .online = id == 1};
    };
    auto queue = std::make_shared<api::RescanQueue>();
    ScanLoop loop(queue, recorder.work(), {1, 2, 3});
    queue->send(false);
    std::unique_lock lock(recorder.mutex);
    ASSERT_TRUE(recorder.changed.wait_for(lock, 10s, [&] { return !recorder.online.empty(); }));
    EXPECT_EQ(recorder.online, (std::vector<std::vector<std::string>>{{"/a"}}));
}

}  // namespace
}  // namespace quillet::host
