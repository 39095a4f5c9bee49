// quillet-server as a process: which files its quick scans read again after another program
// changed a file that was then streamed, and after a scan that was killed or failed.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "formats/audio_fixture.hpp"
#include "formats/flac_layout.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

namespace fs = std::filesystem;
using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;
using formats::testing::quote;
using formats::testing::run;
using scanner::testing::mtime_of;
using scanner::testing::set_mtime;
using scanner::testing::write_flac;

struct Report {
    std::int64_t filesSeen = -1, added = -1, updated = -1;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{filesSeen " << r.filesSeen << ", added " << r.added << ", updated " << r.updated
               << "}";
}

// The reports of the scans that finished, in the order of the server's log.
std::vector<Report> reports(const std::string& log) {
    static const std::regex line(
        R"(scan finished report=ScanReport \{ sourceId: \d+, online: \w+, filesSeen: (\d+), )"
        R"(added: (\d+), updated: (\d+),)");
    std::vector<Report> found;
    for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at) {
        found.push_back({std::stoll((*at)[1]), std::stoll((*at)[2]), std::stoll((*at)[3])});
    }
    return found;
}

// The report of the server's `n`th scan (from 1), once it has finished.
Report nth_report(const ServerProcess& server, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto found = reports(server.log());
        if (found.size() >= n) return found[n - 1];
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no scan report " << n << " in\n" << server.log();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks for a quick rescan (after the scans before it have finished) and returns its report.
Report quick_rescan(const ServerProcess& server) {
    const std::size_t next = reports(server.log()).size() + 1;
    EXPECT_EQ(api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
                  .status,
              202u);
    return nth_report(server, next);
}

// Runs the server on the catalogue in `data` until its first scan has reported `expected`, then
// stops it.
void scan_and_stop(const fs::path& music, const fs::path& data, const Report& expected) {
    ServerProcess server(ServerOptions{.music = {music}, .data_dir = data});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_EQ(nth_report(server, 1), expected);
    server.signal(SIGTERM);
    ASSERT_EQ(server.wait_exit(), 0);
}

// The first row of a query of the server's catalogue, with sqlite3, its columns separated by '|'.
std::string sql(const fs::path& data, const std::string& statement) {
    auto out = run("sqlite3 -cmd '.timeout 5000' " + quote((data / "library.db").string()) + " " +
                   quote(statement));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string title(const ServerProcess& server, const std::string& id) {
    const auto track = api::testing::http_get(server.port(), "/api/tracks/" + id);
    EXPECT_EQ(track.status, 200u) << track.body;
    return nlohmann::json::parse(track.body).value("title", "");
}

// What the normalised stream of a FLAC file holds: a bare STREAMINFO header, then the file from
// its first audio frame on.
std::string normalised_stream(const fs::path& flac) {
    const auto layout = formats::read_layout_from_file(flac);
    EXPECT_TRUE(layout) << layout.error().message();
    if (!layout) return {};
    const auto bytes = formats::testing::read_file(flac);
    std::string stream("fLaC\x80\x00\x00\x22", 8);
    stream.append(layout->stream_info.body.begin(), layout->stream_info.body.end());
    stream.append(bytes.begin() + static_cast<std::ptrdiff_t>(layout->audio_offset), bytes.end());
    return stream;
}

// Another program rewrites a file after a scan (cp -p of a retagged backup, rsync -a, tar x, a
// tagger that keeps times), on a folder the watcher cannot see, and the file is streamed before
// the next scan: the stream serves the file as it now is, and the next quick scan reads its new
// tags whatever its new time (older than the scans, the file's old one at a new size, or newer);
// the scan after that reads nothing.
TEST(ScanWindow, AFileChangedOutsideAndStreamedIsReadByTheNextQuickScan) {
    struct Case {
        std::string name;
        std::function<std::int64_t(std::int64_t old_time)> time;
        bool keeps_size;
    };
    const std::vector<Case> cases = {
        {"older", [](std::int64_t) { return std::int64_t{1685577600}; }, true},  // 2023-06-01
        {"same", [](std::int64_t old_time) { return old_time; }, false},
        {"newer", [](std::int64_t) { return static_cast<std::int64_t>(::time(nullptr)); }, false},
    };
    ScratchFolder music;
    ScratchFolder other_name;  // a second name of each file, outside the watched folder
    ScratchFolder work;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto file = cases[i].name + ".flac";
        write_flac(music.path() / file,
                   {{"TITLE", "Track " + cases[i].name}, {"ARTIST", "Artist"}, {"ALBUM", "Album"}},
                   static_cast<int>(i));
        fs::create_hard_link(music.path() / file, other_name.path() / file);
    }
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_EQ(nth_report(server, 1), (Report{3, 3, 0}));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = c.name + ".flac";
        const fs::path path = music.path() / file;
        const auto backup = work.path() / file;
        fs::copy_file(path, backup);
        scanner::testing::retag(backup, {{"TITLE", "Backup " + c.name}});
        if (!c.keeps_size) {
            run("metaflac --remove --block-type=PADDING --dont-use-padding " +
                quote(backup.string()));
        }
        const std::int64_t time = c.time(mtime_of(path));
        set_mtime(backup, time);
        ASSERT_EQ(fs::file_size(backup) == fs::file_size(path), c.keeps_size);
        // Copied over the file in place, through its other name: no watcher's scan comes between.
        run("cp -p " + quote(backup.string()) + " " + quote((other_name.path() / file).string()));
        ASSERT_EQ(mtime_of(path), time);

        const std::string id =
            sql(server.data_dir(), "SELECT id FROM tracks WHERE rel_path = '" + file + "'");
        const std::string expected = normalised_stream(path);
        const auto stream = api::testing::http_get(server.port(), "/api/stream/" + id);
        ASSERT_EQ(stream.status, 200u) << stream.body;
        EXPECT_EQ(stream.body, expected);
        const auto decoded = work.path() / ("streamed-" + file);
        formats::testing::write_file(decoded, {stream.body.begin(), stream.body.end()});
        run("flac -t -s -w " + quote(decoded.string()));
        // Asked again before the scan: still the file as it now is.
        const auto rest = api::testing::http(
            server.port(), {.target = "/api/stream/" + id, .headers = {{"Range", "bytes=42-"}}});
        EXPECT_EQ(rest.status, 206u);
        EXPECT_EQ(rest.body, expected.substr(42));

        EXPECT_EQ(quick_rescan(server), (Report{3, 0, 1}));
        EXPECT_EQ(title(server, id), "Backup " + c.name);
        EXPECT_EQ(quick_rescan(server), (Report{3, 0, 0}));
    }
}

// How far the server's first scan has got: the files of its batches written so far.
std::int64_t files_done(const ServerProcess& server) {
    const auto status = api::testing::http_get(server.port(), "/api/admin/status");
    if (status.status != 200) return 0;
    const auto scan = nlohmann::json::parse(status.body).at("scan");
    return scan.is_null() ? 0 : scan.at("done").get<std::int64_t>();
}

// A scan killed (kill -9, a power cut) after it wrote a file's row leaves its times to be read
// again: a file that it read and that was then rewritten at the same size and time is read by
// the next quick scan. The file is dated after the scan's start, as a file rewritten in the
// second the scan read it is. (The catalogue has a row before: a first scan killed is followed
// by a full one anyway, which writes the search rows it held back.)
TEST(ScanWindow, AScanKilledMidwayLeavesItsTimesToBeReadAgain) {
    ScratchFolder music;
    ScratchFolder data;
    write_flac(music.path() / "0" / "seed.flac", {{"TITLE", "Seed"}}, 1);
    ASSERT_NO_FATAL_FAILURE(scan_and_stop(music.path(), data.path(), {1, 1, 0}));
    // The next scan's first batch: 100 files that read quickly, the rewritten one first; then
    // files that take minutes.
    const fs::path rewritten = music.path() / "A" / "000.flac";
    write_flac(rewritten, {{"TITLE", "Before"}, {"ARTIST", "Artist"}, {"ALBUM", "Album"}});
    for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.flac", i);
        fs::copy_file(rewritten, music.path() / "A" / name);
        set_mtime(music.path() / "A" / name, mtime_of(rewritten));
    }
    const std::int64_t time = static_cast<std::int64_t>(::time(nullptr)) + 3600;
    set_mtime(rewritten, time);
    scanner::testing::write_slow_music(music.path(), 600);
    {
        ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
        ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (files_done(server) < 100) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << server.log();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        server.signal(SIGKILL);
        EXPECT_EQ(server.wait_exit(), 128 + SIGKILL);
        ASSERT_EQ(server.log().find("scan finished"), std::string::npos) << server.log();
    }
    ASSERT_EQ(sql(data.path(), "SELECT count(*) FROM tracks"), "101");
    ASSERT_EQ(sql(data.path(), "SELECT title FROM tracks WHERE rel_path = 'A/000.flac'"), "Before");

    const auto size = fs::file_size(rewritten);
    scanner::testing::retag(rewritten, {{"TITLE", "Behind"}});
    set_mtime(rewritten, time);
    ASSERT_EQ(fs::file_size(rewritten), size);
    fs::remove_all(music.path() / "slow");

    ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    EXPECT_EQ(nth_report(server, 1), (Report{101, 0, 1}));
    EXPECT_EQ(sql(data.path(), "SELECT title FROM tracks WHERE rel_path = 'A/000.flac'"), "Behind");
    EXPECT_EQ(quick_rescan(server), (Report{101, 0, 0}));
}

// The clock goes back an hour during a scan that then fails: the times it leaves to be read
// again stay in order (an inverted span would match no time at all) and reach the failure's
// second. The catalogue sees what such a clock makes: a trigger dates the start that the scan
// stores an hour ahead, and another refuses the new file's row, which fails the scan.
TEST(ScanWindow, AFailedScanDuringWhichTheClockWentBackLeavesItsTimesInOrder) {
    ScratchFolder music;
    ScratchFolder data;
    write_flac(music.path() / "A" / "1.flac", {{"TITLE", "One"}}, 1);
    write_flac(music.path() / "A" / "2.flac", {{"TITLE", "Two"}}, 2);
    ASSERT_NO_FATAL_FAILURE(scan_and_stop(music.path(), data.path(), {2, 2, 0}));
    write_flac(music.path() / "B" / "3.flac", {{"TITLE", "Three"}}, 3);
    sql(data.path(),
        "CREATE TRIGGER clock_ahead AFTER UPDATE OF unsettled_to ON sources "
        "WHEN NEW.unsettled_to IS NULL BEGIN "
        "UPDATE sources SET unsettled_from = unixepoch() + 3600 WHERE id = NEW.id; END; "
        "CREATE TRIGGER refused BEFORE INSERT ON tracks BEGIN "
        "SELECT RAISE(ABORT, 'refused by the test'); END;");

    // Read from the clock that the server reads: time() follows a coarser clock that may still
    // be in the last second when the server's has already passed into the next.
    const auto clock = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = clock();
    ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(
        server.wait_for_log("error scanner: scan failed source=1 error=refused by the test"))
        << server.log();
    const std::int64_t after = clock();
    const auto times = sql(data.path(), "SELECT unsettled_from, unsettled_to FROM sources");
    const auto bar = times.find('|');
    ASSERT_NE(bar, std::string::npos) << times;
    const std::int64_t from = std::stoll(times.substr(0, bar));
    const std::int64_t to = std::stoll(times.substr(bar + 1));
    EXPECT_LE(from, to) << times;
    EXPECT_LE(from, after) << times;
    EXPECT_GE(to, before) << times;

    // Without the triggers the next scan goes on as usual.
    sql(data.path(), "DROP TRIGGER clock_ahead; DROP TRIGGER refused;");
    EXPECT_EQ(quick_rescan(server), (Report{3, 1, 0}));
}

}  // namespace
}  // namespace quillet::host
