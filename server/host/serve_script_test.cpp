// scripts/serve, the README's way to run the server: it passes the user's QUILLET_BIND and
// QUILLET_PORT on, keeping 127.0.0.1 and 8840 when they are unset. Its package check and build are
// stood in for by commands that do nothing, and its release build by this build's server.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

void write_command(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

TEST(ServeScript, PassesTheUsersBindAddressAndPortOn) {
    ScratchFolder scratch;
    const auto bin = scratch.path() / "bin";
    std::filesystem::create_directories(bin);
    write_command(bin / "cmake", "exit 0");
    write_command(bin / "dpkg-query", "echo 'install ok installed'");
    write_command(bin / "node", "exit 0");
    write_command(bin / "npm", "exit 0");
    const auto release = scratch.path() / "release";
    std::filesystem::create_directories(release / "bin" / "quillet-server");
    std::filesystem::create_symlink(api::testing::server_binary(),
                                    release / "bin" / "quillet-server" / "quillet-server");
    const auto music = scratch.path() / "music";
    std::filesystem::create_directories(music);
    const char* path = std::getenv("PATH");

    const struct {
        std::optional<std::string> bind;
        std::string listening;
    } cases[] = {
        {std::nullopt, "addr=127.0.0.1:"},
        {"127.0.0.2", "addr=127.0.0.2:"},
    };
    for (const auto& c : cases) {
        ServerProcess server(ServerOptions{
            .env = {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                    {"QUILLET_RELEASE_DIR", release.string()},
                    {"XDG_DATA_HOME", (scratch.path() / "share").string()},
                    {"QUILLET_DATA_DIR", std::nullopt},
                    {"QUILLET_BIND", c.bind},
                    {"QUILLET_PORT", "0"}},
            // The server binary the fixture appends is ignored: the script starts its own.
            .launcher = {"/bin/bash", "-c", "exec \"$0\" \"$1\"", QUILLET_SERVE_SCRIPT,
                         music.string()},
        });
        ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
        const std::string log = server.log();
        EXPECT_NE(log.find(c.listening), std::string::npos) << log;
        EXPECT_NE(
            log.find("data=" + (scratch.path() / "share" / "quillet" / "serve-data").string()),
            std::string::npos)
            << log;
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
    }
}

}  // namespace
}  // namespace quillet::host
