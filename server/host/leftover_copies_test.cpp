// quillet-server as a process: which files named like the temporary copy of a rewrite its scans
// remove. Only abandoned copies go; a user's file of that name stays, and so does the copy that a
// rewrite of another process (a second server on the same music folder) is writing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::host {
namespace {

namespace fs = std::filesystem;
using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;
using formats::testing::Bytes;
using formats::testing::read_file;
using formats::testing::write_file;

// The file is there and holds `bytes`.
bool intact(const fs::path& path, const Bytes& bytes) {
    return fs::exists(path) && read_file(path) == bytes;
}

TEST(ServerLeftoverCopies, OnlyAbandonedCopiesGo) {
    ScratchFolder music;
    const fs::path album = music.path() / "A";
    scanner::testing::write_flac(album / "1.flac", {{"TITLE", "One"}});
    scanner::testing::write_flac(album / "2.flac", {{"TITLE", "Two"}});
    const Bytes copy = read_file(album / "1.flac");
    const Bytes notes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    const auto long_ago = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    const auto plant = [&](const fs::path& path, const Bytes& bytes, bool old) {
        fs::create_directories(path.parent_path());
        write_file(path, bytes);
        if (old) scanner::testing::set_mtime(path, long_ago);
    };
    const fs::path users = album / "sub" / ".quillet-tmp-notes1";
    const fs::path abandoned = album / ".quillet-tmp-Old001";
    const fs::path fresh = album / ".quillet-tmp-Fresh1";
    const fs::path held = album / ".quillet-tmp-Held01";
    plant(users, notes, true);
    plant(abandoned, copy, true);
    plant(fresh, copy, false);
    plant(held, copy, true);
    // This process holds the last one as a writer holds its copy.
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log_count("scan finished", 1)) << server.log();
    EXPECT_FALSE(fs::exists(abandoned)) << server.log();
    EXPECT_EQ(server.log_count("removed the temporary file of an interrupted rewrite path=" +
                               abandoned.string() + " bytes=" + std::to_string(copy.size())),
              1u)
        << server.log();
    EXPECT_TRUE(intact(users, notes)) << "the user's file";
    EXPECT_TRUE(intact(fresh, copy)) << "the copy written a moment ago";
    EXPECT_TRUE(intact(held, copy)) << "the held copy";

    // A rewrite of another process, stopped while it copies. Its copy is made to look old: only
    // its lock protects it from the scan.
    const auto before = tagwriter::testing::temp_files(album);
    const pid_t writer = tagwriter::testing::start_helper(
        {"edit", (album / "2.flac").string(), "Edited elsewhere", "stop:1", "1"});
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    std::vector<std::string> its_copy;
    for (const auto& name : tagwriter::testing::temp_files(album)) {
        if (std::ranges::find(before, name) == before.end()) its_copy.push_back(name);
    }
    ASSERT_EQ(its_copy.size(), 1u);
    scanner::testing::set_mtime(album / its_copy[0], long_ago);
    ASSERT_EQ(api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
                  .status,
              202u);
    ASSERT_TRUE(server.wait_for_log_count("scan finished", 2)) << server.log();
    EXPECT_TRUE(fs::exists(album / its_copy[0])) << "the copy being written" << server.log();
    ::kill(writer, SIGCONT);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << server.log();
    EXPECT_EQ(tagwriter::testing::metaflac("--show-tag=TITLE", album / "2.flac"),
              "TITLE=Edited elsewhere\n");
    EXPECT_TRUE(tagwriter::testing::decodes(album / "2.flac"));

    // Let go of, the held copy is abandoned too.
    ::close(held_fd);
    ASSERT_EQ(api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
                  .status,
              202u);
    EXPECT_TRUE(server.wait_for_log("removed the temporary file of an interrupted rewrite path=" +
                                    held.string()))
        << server.log();
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(intact(users, notes)) << "the user's file";
    EXPECT_TRUE(intact(fresh, copy)) << "the copy written a moment ago";

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
