// quillet-server as a process: which files its quick scans read again after another program
// changed a file that was then streamed.
#include <chrono>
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
    return out << "{filesSeen " << r.filesSeen << ", added " << r.added << ", updated "
               << r.updated << "}";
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
    EXPECT_EQ(
        api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
            .status,
        202u);
    return nth_report(server, next);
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

        const std::string id = sql(server.data_dir(), "SELECT id FROM tracks WHERE rel_path = '" +
                                                           file + "'");
        const std::string expected = normalised_stream(path);
        const auto stream = api::testing::http_get(server.port(), "/api/stream/" + id);
        ASSERT_EQ(stream.status, 200u) << stream.body;
        EXPECT_EQ(stream.body, expected);
        const auto decoded = work.path() / ("streamed-" + file);
        formats::testing::write_file(decoded, {stream.body.begin(), stream.body.end()});
        run("flac -t -s -w " + quote(decoded.string()));
        // Asked again before the scan: still the file as it now is.
        const auto rest = api::testing::http(
            server.port(),
            {.target = "/api/stream/" + id, .headers = {{"Range", "bytes=42-"}}});
        EXPECT_EQ(rest.status, 206u);
        EXPECT_EQ(rest.body, expected.substr(42));

        EXPECT_EQ(quick_rescan(server), (Report{3, 0, 1}));
        EXPECT_EQ(title(server, id), "Backup " + c.name);
        EXPECT_EQ(quick_rescan(server), (Report{3, 0, 0}));
    }
}

}  // namespace
}  // namespace quillet::host
