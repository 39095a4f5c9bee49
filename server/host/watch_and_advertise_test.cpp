// quillet-server as a process: it watches its music folders and advertises itself over DNS-SD,
// and lets both go when it stops.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"
#include "server/catalogue/library.hpp"
#include "server/dnssd/network_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;
using dnssd::testing::InNamespace;
using dnssd::testing::TestNetwork;
using namespace std::chrono_literals;

TEST(ServerWatch, AFileCopiedIntoAMusicFolderIsScannedWithoutARescanRequest) {
    ScratchFolder music;
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    // The first scan has to end before the file is written. Otherwise that scan could find the
    // file itself and the test would pass without any watching.
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    EXPECT_EQ(server.log().find("file watching unavailable"), std::string::npos) << server.log();

    scanner::testing::write_flac(music.path() / "Artist" / "Album" / "01.flac", {{"TITLE", "One"}});
    // Five quiet seconds after the copy, one incremental scan finds it.
    EXPECT_TRUE(server.wait_for_log("filesSeen: 1, added: 1", 60s)) << server.log();

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

// Status 202 only says the request was accepted, so callers wait for a log line to learn what the
// scan did. A failed ASSERT here leaves this helper, not the test that called it.
void rescan(const ServerProcess& server) {
    ASSERT_EQ(api::testing::http(server.port(), {.method = "POST", .target = "/api/library/rescan"})
                  .status,
              202u);
}

// A music folder that goes away (an unmounted disk) loses its watch; once a scan finds it online
// again it is watched again, so a file copied in afterwards is scanned without a request.
TEST(ServerWatch, AFolderThatWentAwayIsWatchedAgainOnceAScanFindsItOnline) {
    ScratchFolder scratch;
    const auto music = scratch.path() / "music";
    // Both paths lie in one scratch folder, so each rename below moves the whole tree in a single
    // step and no scan can see it half copied.
    const auto aside = scratch.path() / "unmounted";
    scanner::testing::write_flac(music / "Artist" / "Album" / "01.flac", {{"TITLE", "One"}});
    ServerProcess server(ServerOptions{.music = {music}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log("filesSeen: 1, added: 1")) << server.log();

    std::filesystem::rename(music, aside);
    // Asks for the scan outright, so that the offline mark does not depend on the watch noticing
    // that its own root has gone.
    rescan(server);
    ASSERT_TRUE(server.wait_for_log("source unreadable or empty, marking offline")) << server.log();

    std::filesystem::rename(aside, music);
    rescan(server);
    ASSERT_TRUE(server.wait_for_log("watching folder again root=" + music.string()))
        << server.log();
    // Watching again counts as a change, which asks for one more scan: let it pass first.
    (void)server.wait_for_log_count("scan finished", 3, 20s);

    // The expected line has two files seen but one added: 01.flac is still known from before the
    // folder went away, and only 02.flac is new. The first scan's line, with one file seen, cannot
    // match it.
    scanner::testing::write_flac(music / "Artist" / "Album" / "02.flac", {{"TITLE", "Two"}});
    EXPECT_TRUE(server.wait_for_log("filesSeen: 2, added: 1", 60s)) << server.log();
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

TEST(ServerWatch, AMusicFolderThatCannotBeWatchedIsLoggedAndTheServerRuns) {
    ScratchFolder scratch;
    const auto missing = scratch.path() / "not-there";
    ServerProcess server(ServerOptions{.music = {missing}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    EXPECT_TRUE(server.wait_for_log("cannot watch folder; nightly rescan only root=" +
                                    missing.string() + " error=No such file or directory"))
        << server.log();
    // An answered request shows that the server still serves its API with its only music folder
    // missing, beyond having opened its port.
    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

// Starts quillet-server inside the network's server namespace.
std::unique_ptr<ServerProcess> start_in(const TestNetwork& network, ServerOptions options) {
    // A child process inherits the network namespace of the thread that starts it, so this guard
    // has to be constructed before the server and live until the server has been started.
    InNamespace inside(network.server());
    return std::make_unique<ServerProcess>(std::move(options));
}

TEST(ServerAdvertising, AClientOnTheNetworkFindsTheServerWithItsModeAndId) {
    auto network = TestNetwork::create();
    if (!network) GTEST_SKIP() << "no test network: " << network.error();
    auto server = start_in(*network, ServerOptions{.env = {{"QUILLET_MODE", "nas"},
                                                           {"QUILLET_BIND", std::nullopt},
                                                           {"QUILLET_NAME", "Living Room"}}});
    ASSERT_TRUE(server->wait_listening()) << server->log() << server->errors();
    EXPECT_NE(server->log().find("bonjour=true"), std::string::npos) << server->log();
    ASSERT_TRUE(server->wait_for_log("Bonjour: advertising _quillet._tcp name=Living Room port=" +
                                     std::to_string(server->port())))
        << server->log();

    const auto found = dnssd::testing::resolve_service(network->client(), "Living Room");
    ASSERT_TRUE(found["found"]) << server->log();
    // The host name is derived from the service name: "Living Room" is lowercased, its space
    // becomes a hyphen, and "quillet-" goes in front.
    EXPECT_EQ(found["server"], "quillet-living-room.local.");
    EXPECT_EQ(found["port"], server->port());
    // Comparing whole vectors demands exactly this one address, so a loopback address advertised
    // beside it would fail the test.
    EXPECT_EQ(found["addresses"], std::vector<std::string>{TestNetwork::server_address});

    // The process has ended before the test opens its catalogue, so the two never have it open
    // together. The server object stays alive because its data folder is still asked for below.
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    // The id in the TXT record is the catalogue's own.
    auto library = catalogue::Library::open(server->data_dir());
    ASSERT_TRUE(library);
    const auto id = (*library)->server_id();
    ASSERT_TRUE(id);
    // The order of the entries counts as well as their text, and the version is spelled out, so it
    // has to change here whenever the server's version does.
    EXPECT_EQ(found["txt"],
              (std::vector<std::string>{"api=1", "mode=nas", "version=0.2.1", "id=" + *id}));
}

TEST(ServerAdvertising, LoopbackOrBonjourZeroAdvertiseNothing) {
    auto network = TestNetwork::create();
    if (!network) GTEST_SKIP() << "no test network: " << network.error();
    const struct {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
    } cases[] = {
        {"loopback", {{"QUILLET_BIND", "127.0.0.1"}, {"QUILLET_NAME", "Quiet"}}},
        {"switched off",
         {{"QUILLET_BIND", "0.0.0.0"}, {"QUILLET_BONJOUR", "0"}, {"QUILLET_NAME", "Quiet"}}},
    };
    // Each server is stopped before the next starts, so the two cases, which share a network and
    // the name "Quiet", cannot disturb each other.
    for (const auto& c : cases) {
        auto server = start_in(*network, ServerOptions{.env = c.env});
        ASSERT_TRUE(server->wait_listening()) << c.what << server->log() << server->errors();
        EXPECT_NE(server->log().find("bonjour=false"), std::string::npos) << c.what;
        // The search is case-sensitive: the "bonjour=false" just required does not match, while a
        // line such as "Bonjour: advertising" would.
        EXPECT_EQ(server->log().find("Bonjour"), std::string::npos) << c.what;
        EXPECT_FALSE(dnssd::testing::resolve_service(network->client(), "Quiet", 3)["found"])
            << c.what;
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait_exit(), 0) << c.what;
    }
}

TEST(ServerAdvertising, TheDefaultNameIsWhatHostnamePrintsEvenWhenItExitsWithAnError) {
    // Declared before the server and therefore destroyed after it, so the folder holding the fake
    // command outlasts the process that looks it up.
    ScratchFolder bin;
    const auto fake = bin.path() / "hostname";
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before anything runs it. It pads the name with spaces and exits with 1 to cover
    // both oddities at once.
    std::ofstream(fake) << "#!/bin/sh\necho '  studio-box  '\nexit 1\n";
    ::chmod(fake.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The fake's folder comes first in PATH, so it is found ahead of the system's hostname; the
    // rest is kept for other commands. An unset PATH gets a fallback, since a null pointer cannot
    // be appended to a string.
    ServerProcess server(ServerOptions{
        .env = {{"QUILLET_NAME", std::nullopt},
                {"PATH", bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    // The single spaces around the name are part of the check: with the padding left in, "name="
    // would be followed by a space and nothing would match.
    EXPECT_NE(server.log().find(" name=studio-box "), std::string::npos) << server.log();
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
