// quillet-server as a process whose music folder is remounted read-only and writable again while
// it runs (in a mount namespace of the test's own).
#include <csignal>
#include <filesystem>
#include <string>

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

// The `writable` flag of the one source in the server info, as written there.
std::string info_writable(const ServerProcess& server) {
    const auto body = api::testing::http_get(server.port(), "/api/info").body;
    const auto at = body.find(R"("writable":)");
    if (at == std::string::npos) return body;
    return body.substr(at + 11, body.find(',', at) - at - 11);
}

// The status and message of the one track's result of an edit of its title.
std::string edit_result(const ServerProcess& server, bool dry_run) {
    const auto reply =
        api::testing::post_json(server, "/api/tags/edit",
                                std::string(R"({"trackIds":[1],"edit":{"title":"New"},"dryRun":)") +
                                    (dry_run ? "true" : "false") + "}");
    const auto at = reply.body.find(R"("status":)");
    if (at == std::string::npos) return reply.body;
    return reply.body.substr(at, reply.body.find(R"(,"changes")", at) - at);
}

// The server info's `writable` is what the last probe of the folder found: at start-up and after
// each scan, and when an edit (a dry run too) probes the folder it would write to, in either
// direction.
TEST(ReadOnlyMusic, TheServerInfoShowsWhatTheLastProbeFound) {
    ScratchFolder root;
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    const auto music = root.path() / "music";
    const auto file = music / "A" / "1.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}});
    mounts.read_only(music);

    ServerProcess server(ServerOptions{.music = {music}});
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    ASSERT_TRUE(server.wait_listening());
    EXPECT_EQ(info_writable(server), "false");

    mounts.writable(music);
    EXPECT_EQ(edit_result(server, true), R"("status":"changed","message":null)");
    EXPECT_EQ(info_writable(server), "true");

    // Nothing has probed the folder since it went read-only again.
    mounts.read_only(music);
    EXPECT_EQ(info_writable(server), "true");
    const std::string refused =
        R"("status":"error","message":"the music folder is read-only; mount it writable to edit )"
        R"(tags")";
    EXPECT_EQ(edit_result(server, true), refused);
    EXPECT_EQ(info_writable(server), "false");
    const auto before = formats::testing::read_file(file);
    EXPECT_EQ(edit_result(server, false), refused);
    EXPECT_EQ(formats::testing::read_file(file), before);
    EXPECT_EQ(info_writable(server), "false");

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
