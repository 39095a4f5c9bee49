// quillet-server as a process whose disks fill up: its data folder during a scan, and its data
// folder or its music folder around tag edits and undos.
//
// The full disk of the scan is a file size limit on the server process (bash's "ulimit -f", with
// SIGXFSZ ignored so that a write past it fails instead of ending the process): the catalogue's
// writes then fail partway through the scan, as on a full disk, without needing a file system of
// the test's own. The others are small tmpfs file systems that the test mounts for itself.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/catalogue/mount_fixture.hpp"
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

namespace fs = std::filesystem;
using formats::testing::read_file;

// Fills the file system of `folder` with one file, to the last byte it takes.
fs::path fill(const fs::path& folder) {
    const auto filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> block(1 << 16, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
    return filler;
}

api::testing::HttpResponse post(const ServerProcess& server, const std::string& target,
                                const std::string& body = "") {
    return api::testing::http(server.port(), {.method = "POST",
                                              .target = target,
                                              .headers = {{"Content-Type", "application/json"}},
                                              .body = body});
}

std::string retitle(const std::string& title) {
    return R"({"trackIds":[1],"edit":{"title":")" + title + R"("}})";
}

// Edits B1 and B2 of one track, then the data disk fills up. The undo of B2 reaches the file,
// and from there it has happened: the answer is success although the catalogue can neither
// delete the used backup nor rescan. Later undos neither repeat it nor skip B1.
TEST(ServerFullDisk, AnUndoThatReachedTheFileSucceedsOnAFullDataDisk) {
    ScratchFolder root;
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    const auto data = root.path() / "data";
    fs::create_directories(data);
    mounts.tmpfs(data, 16 << 20);
    const auto file = root.path() / "music" / "A" / "1.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}});
    const auto original = read_file(file);

    ServerProcess server(ServerOptions{.music = {root.path() / "music"}, .data_dir = data});
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    ASSERT_TRUE(server.wait_listening());
    ASSERT_NE(post(server, "/api/tags/edit", retitle("B1")).body.find(R"("status":"changed")"),
              std::string::npos);
    const auto b1 = read_file(file);
    ASSERT_NE(post(server, "/api/tags/edit", retitle("B2")).body.find(R"("status":"changed")"),
              std::string::npos);
    const auto filler = fill(data);
    ASSERT_EQ(post(server, "/api/playlists", R"({"name":"x"})").status, 500u)
        << "the catalogue still has room";

    const auto undone = post(server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(undone.status, 200u) << undone.body;
    EXPECT_EQ(read_file(file), b1);
    EXPECT_TRUE(server.wait_for_log("cannot delete a used undo backup yet")) << server.log();
    // Still full: the next undo cannot clear that backup and changes nothing.
    const auto refused = post(server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(refused.status, 409u);
    EXPECT_EQ(refused.body, R"({"error":"database or disk is full"})");
    EXPECT_EQ(read_file(file), b1);

    fs::remove(filler);
    const auto next = post(server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(next.status, 200u) << next.body;
    EXPECT_EQ(read_file(file), original);
    EXPECT_NE(next.body.find(R"("title":"One")"), std::string::npos) << next.body;
    EXPECT_EQ(post(server, "/api/tracks/1/tags/undo").body,
              R"({"error":"there is no earlier tag edit to undo"})");
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

// The music disk has no room for the new copy of a file: the edit and the undo fail, change
// nothing, and say so in the log.
TEST(ServerFullDisk, AFullMusicDiskFailsEditsAndUndosWithALogLine) {
    ScratchFolder root;
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    const auto music = root.path() / "music";
    fs::create_directories(music);
    mounts.tmpfs(music, 4 << 20);
    const auto file = music / "1.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}});

    ServerProcess server(ServerOptions{.music = {music}});
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    ASSERT_TRUE(server.wait_listening());
    ASSERT_NE(post(server, "/api/tags/edit", retitle("B1")).body.find(R"("status":"changed")"),
              std::string::npos);
    const auto filler = fill(music);
    const auto before = read_file(file);

    const auto edited = post(server, "/api/tags/edit", retitle("B2"));
    EXPECT_NE(edited.body.find(R"("status":"error","message":"No space left on device")"),
              std::string::npos)
        << edited.body;
    const auto undone = post(server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(undone.status, 409u);
    EXPECT_EQ(undone.body, R"({"error":"No space left on device"})");
    EXPECT_EQ(read_file(file), before);
    const std::string path = "path=" + file.string() + " error=No space left on device";
    EXPECT_TRUE(server.wait_for_log("error tagwriter: tag write failed track=1 " + path))
        << server.log();
    EXPECT_TRUE(server.wait_for_log("error tagwriter: tag undo failed track=1 " + path))
        << server.log();

    fs::remove(filler);
    EXPECT_EQ(post(server, "/api/tracks/1/tags/undo").status, 200u);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
