// quillet-server as a process: the changes its folder watch sees while a scan runs make one more
// scan, however many files and folders they touch.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

namespace fs = std::filesystem;
using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

struct Scan {
    std::int64_t files_seen = 0;
    std::int64_t updated = 0;
    bool operator==(const Scan&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Scan& scan) {
    return out << "{seen " << scan.files_seen << ", updated " << scan.updated << "}";
}

// The scans that finished, in the order of the server's log.
std::vector<Scan> scans(const std::string& log) {
    static const std::regex line(
        R"(scan finished report=ScanReport \{ [^}]*filesSeen: (\d+), added: \d+, updated: (\d+),)");
    std::vector<Scan> found;
    for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at)
        found.push_back({std::stoll((*at)[1]), std::stoll((*at)[2])});
    return found;
}

// Waits for a scan like `wanted`; the scans up to it.
std::vector<Scan> scans_until(const ServerProcess& server, const Scan& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        auto found = scans(server.log());
        if (const auto at = std::ranges::find(found, wanted); at != found.end()) {
            found.erase(at + 1, found.end());
            return found;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no scan " << wanted << " in\n" << server.log();
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(ServerScanMerging, ChurnDuringAScanMakesOneMoreScan) {
    ScratchFolder scratch;
    const fs::path music = scratch.path() / "music";
    const fs::path track = scratch.path() / "track.flac";
    scanner::testing::write_flac(track, {{"TITLE", "Copied"}});
    scanner::testing::write_flac(music / "Kept" / "1.flac", {{"TITLE", "Kept"}});
    // Files that take the first scan a while to read.
    scanner::testing::write_slow_music(music, 600);

    ServerProcess server(ServerOptions{.music = {music}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log("cannot read FLAC path=slow/")) << server.log();

    // 2,000 files copied in, a folder of 100 every fifth of a second, as a copy of larger files
    // goes; then folders renamed and deleted, the slow ones too.
    for (int i = 0; i < 2000; ++i) {
        const fs::path folder = music / "In" / std::to_string(i / 100);
        fs::create_directories(folder);
        fs::copy_file(track, folder / (std::to_string(i) + ".flac"));
        if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    fs::rename(music / "In" / "5", music / "In" / "Renamed 5");
    fs::create_directories(music / "Moved");
    fs::rename(music / "In" / "6", music / "Moved" / "6");
    fs::remove_all(music / "In" / "7");
    EXPECT_TRUE(scans(server.log()).empty()) << "the first scan ended before the churn did";
    fs::remove_all(music / "slow");

    const auto churn_ended = std::chrono::steady_clock::now();

    // Kept and the copied files but those deleted.
    constexpr std::int64_t kFiles = 1 + 2000 - 100;
    scans_until(server, {kFiles, 0});
    // Every request the churn makes is made once its changes have been quiet for the watch's five
    // seconds. A full rescan asked for after that comes after them all.
    std::this_thread::sleep_until(churn_ended + std::chrono::seconds(7));
    ASSERT_EQ(api::testing::http(server.port(),
                                 {.method = "POST", .target = "/api/library/rescan?full=true"})
                  .status,
              202u);
    EXPECT_EQ(scans_until(server, {kFiles, kFiles}),
              (std::vector<Scan>{{601, 0}, {kFiles, 0}, {kFiles, kFiles}}))
        << server.log();

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
