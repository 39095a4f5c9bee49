// quillet-server as a process whose data folder fills up during a scan (tag edits and undos on
// full disks: tag_rewrite_test.cpp).
//
// The full disk is a file size limit on the server process (bash's "ulimit -f", with SIGXFSZ
// ignored so that a write past it fails instead of ending the process): the catalogue's writes
// then fail partway through the scan, as on a full disk, without needing a file system of the
// test's own.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

TEST(ServerFullDisk, AScanThatRunsOutOfSpaceIsLoggedAsAnErrorAndTheServerGoesOn) {
    ScratchFolder music;
    // Long titles fill the catalogue and its search index quickly.
    scanner::testing::write_flac(music.path() / "album" / "000.flac",
                                 {{"TITLE", std::string(4000, 't')}, {"ARTIST", "Artist"}});
    for (int i = 1; i < 400; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.flac", i);
        std::filesystem::copy_file(music.path() / "album" / "000.flac",
                                   music.path() / "album" / name);
    }
    ServerProcess server(ServerOptions{
        .music = {music.path()},
        .launcher = {"/bin/bash", "-c", "ulimit -f 2048 && trap '' XFSZ && exec \"$@\"", "bash"},
    });
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(
        server.wait_for_log("error scanner: scan failed source=1 error=", std::chrono::seconds(60)))
        << server.log();
    EXPECT_EQ(server.log().find("scan finished"), std::string::npos) << server.log();
    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
