// quillet-server as a process: start-up from its environment, fatal errors, the stop on a signal.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "formats/audio_fixture.hpp"
#include "server/api/router.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/catalogue/library.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

TEST(ServerStartup, ServesThenStopsOnSigtermWithStatusZero) {
    ScratchFolder music;
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    const std::string log = server.log();
    EXPECT_NE(log.find("mode=Local name=Test Server data=" + server.data_dir().string() +
                       " sources=[\"" + music.path().string() + "\"] bonjour=false"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("file watching unavailable"), std::string::npos) << log;
    const auto info = api::testing::http_get(server.port(), "/api/info");
    EXPECT_EQ(info.status, 200u);
    EXPECT_NE(info.body.find(R"("name":"Test Server")"), std::string::npos) << info.body;

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_NE(server.log().find("shutting down"), std::string::npos);
}

using scanner::testing::write_slow_music;

// SIGTERM during a long scan: the scan ends at its next file, so the server stops as quickly as
// without a scan (before, the process waited for the whole scan and had to be killed).
TEST(ServerStartup, SigtermEndsARunningScan) {
    ScratchFolder music;
    write_slow_music(music.path(), 3000);
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log("cannot read FLAC path=slow/")) << server.log();
    server.signal(SIGTERM);
    // Each reader finishes the file in hand; the whole scan would take minutes.
    const auto status = server.wait_exit(std::chrono::seconds(30));
    EXPECT_EQ(status, 0) << server.log();
    EXPECT_NE(server.log().find("info scanner: scan stopped source=1"), std::string::npos)
        << server.log();
    EXPECT_EQ(server.log().find("scan finished"), std::string::npos) << server.log();
}

struct ThreadLevel {
    pid_t id = 0;
    std::string name;
    int nice = 0;
};

// Each thread of a process with its name and nice level.
std::vector<ThreadLevel> thread_levels(pid_t pid) {
    std::vector<ThreadLevel> threads;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // After the name: the state is field 3 of the line, the nice level field 19.
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
        }
        threads.push_back({std::stoi(task.path().filename().string()),
                           stat.substr(open + 1, close - open - 1), std::stoi(field)});
    }
    return threads;
}

// The start-up scan of a large library must not hold the processors while the first clients wait
// for answers: the scan's threads and the folder watch run at the background level, the threads
// that answer requests at the server's own.
TEST(ServerStartup, ScanAndWatchRunBelowTheRequests) {
    const int own = ::getpriority(PRIO_PROCESS, 0);
    if (own >= 10) GTEST_SKIP() << "the tests already run at nice " << own;
    ScratchFolder music;
    write_slow_music(music.path(), 200);
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log("cannot read FLAC path=slow/")) << server.log();

    std::set<std::string> background;
    int answering = 0;
    for (const auto& thread : thread_levels(server.pid())) {
        if (thread.name.starts_with("scan-") || thread.name == "quillet-watch") {
            EXPECT_EQ(thread.nice, 10) << thread.name;
            background.insert(thread.name);
        } else if (thread.id == server.pid() || thread.name == "quillet-server") {
            EXPECT_EQ(thread.nice, own) << thread.name << " " << thread.id;
            ++answering;
        }
    }
    EXPECT_TRUE(background.contains("scan-loop"));
    EXPECT_TRUE(background.contains("scan-reader"));
    EXPECT_TRUE(background.contains("quillet-watch"));
    EXPECT_GE(answering, 2);
    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(std::chrono::seconds(30)), 0) << server.log();
}

// The libraries for web services and pictures (libcurl, libvips, Chromaprint, with the dozens
// they bring) are loaded when first needed: not before the first answer, nor by a scan that
// meets no picture.
TEST(ServerStartup, AnswersWithoutLoadingTheWebAndPictureLibraries) {
    ScratchFolder music;
    formats::testing::make_flac(music.path() / "a.flac", {44100, 16, 2, 0.1});
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();

    std::ifstream in("/proc/" + std::to_string(server.pid()) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* library : {"libcurl", "libvips", "libchromaprint", "libgnutls"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
}

// Without libvips (hidden by the loader's test variable), the server says once which library is
// missing and what is off, names each file whose cover waits for it, and leaves those tracks
// without a cover rather than settled: the first scan after libvips is back makes them.
TEST(ServerStartup, CoversLeftForAMissingLibraryAreMadeOnceItIsBack) {
    ScratchFolder music;
    ScratchFolder pictures;
    formats::testing::make_image(pictures.path() / "cover.png", 40, 30);
    formats::testing::make_image(pictures.path() / "cover.jpg", 40, 30);
    scanner::testing::write_flac(music.path() / "png/1.flac", {{"TITLE", "P"}}, 1);
    scanner::testing::embed_picture(music.path() / "png/1.flac", pictures.path() / "cover.png");
    scanner::testing::write_flac(music.path() / "jpeg/1.flac", {{"TITLE", "J"}}, 2);
    scanner::testing::embed_picture(music.path() / "jpeg/1.flac", pictures.path() / "cover.jpg");
    // Settled times: no scan reads them again for being new.
    for (const char* file : {"png/1.flac", "jpeg/1.flac"})
        scanner::testing::set_mtime(music.path() / file, ::time(nullptr) - 60);
    const auto covers = [](const std::filesystem::path& data) {
        auto library = catalogue::Library::open(data);
        EXPECT_TRUE(library);
        return scanner::testing::query(**library,
                                       "SELECT folder, artwork_hash IS NOT NULL, cover_waiting "
                                       "FROM tracks ORDER BY folder");
    };
    const auto count = [](const std::string& log, std::string_view text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };

    ScratchFolder data;
    {
        ServerProcess server(
            ServerOptions{.env = {{"QUILLET_TEST_ABSENT_LIBRARIES", "libcurl.so.4,libvips.so.42"}},
                          .music = {music.path()},
                          .data_dir = data.path()});
        ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
        const std::string log = server.log();
        EXPECT_EQ(count(log, "error libraries: cannot load the run-time library libvips.so.42"), 1u)
            << log;
        EXPECT_NE(log.find("no cover is made from PNG"), std::string::npos) << log;
        EXPECT_NE(log.find("cover not made: its picture needs a library that is not installed; "
                           "the file is read again once it is path=png/1.flac"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("path=jpeg/1.flac"), std::string::npos) << log;
        EXPECT_EQ(covers(data.path()),
                  (scanner::testing::Rows{{"jpeg", "1", "0"}, {"png", "0", "1"}}));
        // Scans while it is still missing leave the waiting file alone and name it no more.
        ASSERT_TRUE(server.wait_listening());
        EXPECT_EQ(
            api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
                .status,
            202u);
        for (int i = 0; i < 600 && count(server.log(), "scan finished") < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
        EXPECT_EQ(count(server.log(), "scan finished report"), 2u) << server.log();
        EXPECT_EQ(count(server.log(), "cannot load the run-time library libvips.so.42"), 1u);
        EXPECT_EQ(count(server.log(), "path=png/1.flac"), 1u) << server.log();
    }
    ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    EXPECT_NE(server.log().find("updated: 1,"), std::string::npos) << server.log();
    EXPECT_EQ(covers(data.path()), (scanner::testing::Rows{{"jpeg", "1", "0"}, {"png", "1", "0"}}));
}

TEST(ServerStartup, SigintStopsToo) {
    ServerProcess server;
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    server.signal(SIGINT);
    EXPECT_EQ(server.wait_exit(), 0);
}

TEST(ServerStartup, FatalErrorsEndWithStatus101) {
    ScratchFolder scratch;
    const auto file = scratch.path() / "a-file";
    std::ofstream(file) << "x";

    // A port already taken by a listener of our own.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor taken(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const std::string port = std::to_string(taken.local_endpoint().port());

    const struct {
        std::map<std::string, std::optional<std::string>> env;
        std::string message;
    } cases[] = {
        {{{"QUILLET_BIND", " 127.0.0.1"}}, "QUILLET_BIND must be an IP address: "},
        {{{"QUILLET_BIND", "localhost"}}, "QUILLET_BIND must be an IP address: "},
        {{{"QUILLET_DATA_DIR", file.string()}}, "cannot open library: "},
        {{{"QUILLET_PORT", port}}, "cannot listen on 127.0.0.1:" + port + ": "},
        // The catalogue is opened before the listener is bound: it is the one reported.
        {{{"QUILLET_DATA_DIR", file.string()}, {"QUILLET_PORT", port}}, "cannot open library: "},
    };
    for (const auto& c : cases) {
        ServerProcess server(ServerOptions{.env = c.env});
        EXPECT_EQ(server.wait_exit(), 101) << c.message;
        EXPECT_TRUE(server.errors().starts_with(c.message)) << server.errors();
        EXPECT_EQ(server.log().find("quillet-server listening"), std::string::npos);
    }

    // A taken port stops the server after the catalogue was opened and the sources registered.
    ScratchFolder music;
    ServerProcess server(ServerOptions{.env = {{"QUILLET_PORT", port}}, .music = {music.path()}});
    EXPECT_EQ(server.wait_exit(), 101);
    EXPECT_TRUE(server.errors().starts_with("cannot listen on")) << server.errors();
    EXPECT_TRUE(std::filesystem::exists(server.data_dir() / "library.db"));
    auto library = catalogue::Library::open(server.data_dir());
    ASSERT_TRUE(library);
    const auto sources = (*library)->sources();
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 1u);
}

// The rows of `sql` in the catalogue file, read by the sqlite3 program, one line each.
std::string sqlite_lines(const std::filesystem::path& database, const std::string& sql) {
    return formats::testing::run("sqlite3 " + formats::testing::quote(database.string()) + " " +
                                 formats::testing::quote(sql));
}

// A taken port is only found once the first scan has been asked for: the server reports it and
// ends with 101, but only after that scan has read the whole library.
TEST(ServerStartup, TakenPortEndsTheServerOnceTheFirstScanHasFinished) {
    constexpr int albums = 12;
    constexpr int tracks = 10;
    ScratchFolder music;
    for (int a = 1; a <= albums; ++a) {
        for (int t = 1; t <= tracks; ++t) {
            const std::string album = "Album " + std::to_string(a);
            scanner::testing::write_flac(music.path() / album / (std::to_string(t) + ".flac"),
                                         {{"TITLE", album + " track " + std::to_string(t)},
                                          {"ALBUM", album},
                                          {"ARTIST", "Artist " + std::to_string(a % 3)},
                                          {"TRACKNUMBER", std::to_string(t)}},
                                         t % 4);
        }
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor taken(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const std::string port = std::to_string(taken.local_endpoint().port());

    ServerProcess server(ServerOptions{.env = {{"QUILLET_PORT", port}}, .music = {music.path()}});
    EXPECT_EQ(server.wait_exit(), 101) << server.log();
    EXPECT_TRUE(server.errors().starts_with("cannot listen on 127.0.0.1:" + port + ": "))
        << server.errors();
    EXPECT_NE(server.log().find("scan finished report="), std::string::npos) << server.log();
    EXPECT_EQ(server.log().find("scan stopped"), std::string::npos) << server.log();

    const auto database = server.data_dir() / "library.db";
    EXPECT_EQ(sqlite_lines(database, "SELECT count(*), count(DISTINCT title) FROM tracks"),
              std::to_string(albums * tracks) + "|" + std::to_string(albums * tracks) + "\n");
    EXPECT_EQ(sqlite_lines(database, "SELECT count(*) FROM albums"), std::to_string(albums) + "\n");
}

TEST(ServerStartup, PrintOpenapiPrintsTheDocumentBeforeReadingAnySetting) {
    // An invalid bind address would be fatal and a data folder would be created: neither is
    // looked at. The argument counts wherever it stands.
    ScratchFolder scratch;
    const auto data = scratch.path() / "never-made";
    ServerProcess server(
        ServerOptions{.env = {{"QUILLET_BIND", "nonsense"}, {"QUILLET_DATA_DIR", data.string()}},
                      .args = {"x", "--print-openapi", "y"}});
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(server.errors(), "");
    EXPECT_EQ(server.log(), api::openapi_json() + "\n");
    EXPECT_FALSE(std::filesystem::exists(data));
}

TEST(ServerStartup, SpacesOnlyBindCountsAsUnset) {
    ServerProcess server(ServerOptions{.env = {{"QUILLET_BIND", "   "}}});
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    EXPECT_NE(server.log().find("addr=127.0.0.1:"), std::string::npos);
}

TEST(ServerStartup, SourcesOfEarlierStartsGoOfflineAndEmptyFoldersAreRefused) {
    ScratchFolder a;
    ScratchFolder b;
    ScratchFolder data;
    {
        ServerProcess first(ServerOptions{.music = {a.path(), b.path()}, .data_dir = data.path()});
        ASSERT_TRUE(first.wait_listening()) << first.errors();
        first.signal(SIGTERM);
        ASSERT_EQ(first.wait_exit(), 0);
    }
    // Now only `a`, plus an empty piece between two colons, which must not become the current
    // folder.
    ServerProcess second(ServerOptions{.env = {{"QUILLET_MUSIC_DIR", a.path().string() + "::"}},
                                       .data_dir = data.path()});
    ASSERT_TRUE(second.wait_listening()) << second.errors();
    const std::string log = second.log();
    EXPECT_NE(log.find("cannot add source dir= error="), std::string::npos) << log;
    const auto info = api::testing::http_get(second.port(), "/api/info");
    EXPECT_NE(info.body.find(a.path().string()), std::string::npos) << info.body;
    EXPECT_EQ(info.body.find(b.path().string()), std::string::npos) << info.body;
    second.signal(SIGTERM);
    ASSERT_EQ(second.wait_exit(), 0);

    auto library = catalogue::Library::open(data.path());
    ASSERT_TRUE(library);
    auto sources = (*library)->sources();
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 2u);  // the empty pieces were never stored
    for (const auto& source : *sources)
        EXPECT_EQ(source.online, source.root == a.path().string()) << source.root;
}

// Whether the process is gone (or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] == 'Z';
}

TEST(ParentWatch, EndsTheServerWhenItsParentGoesAway) {
    // A server whose parent stays: the watch never fires.
    ServerProcess kept(ServerOptions{.env = {{"QUILLET_EXIT_WITH_PARENT", "1"}}});
    ASSERT_TRUE(kept.wait_listening()) << kept.errors();

    // A server started by a shell that leaves once the server listens (the server reads its
    // parent's id before that).
    ScratchFolder scratch;
    const auto log_file = scratch.path() / "server.log";
    const auto pid_file = scratch.path() / "server.pid";
    const std::string command =
        "QUILLET_EXIT_WITH_PARENT=1 QUILLET_BIND=127.0.0.1 QUILLET_PORT=0 QUILLET_DATA_DIR='" +
        (scratch.path() / "data").string() + "' '" + api::testing::server_binary().string() +
        "' >'" + log_file.string() + "' 2>&1 & echo $! >'" + pid_file.string() +
        "'; until grep -q 'quillet-server listening' '" + log_file.string() +
        "'; do sleep 0.1; done";
    ASSERT_EQ(std::system(command.c_str()), 0);
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    std::string log;
    for (int i = 0; i < 150 && !ended(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ended(pid));
    if (!ended(pid)) ::kill(pid, SIGKILL);  // leave no server behind when the watch failed
    std::getline(std::ifstream(log_file), log, '\0');
    EXPECT_NE(log.find("quillet-server listening"), std::string::npos) << log;
    EXPECT_NE(log.find("parent app exited; stopping"), std::string::npos) << log;
    EXPECT_EQ(log.find("shutting down"), std::string::npos) << log;

    EXPECT_EQ(api::testing::http_get(kept.port(), "/api/info").status, 200u);
    kept.signal(SIGTERM);
    EXPECT_EQ(kept.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
