// quillet-server drives a real UPnP renderer, Debian's gmediarender with GStreamer's fake sink,
// end to end: discovery, playTracks, next, seek and stop, over a network inside two namespaces of
// the test's own. The renderer fetches the audio from the server's stream endpoint itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/dnssd/network_fixture.hpp"

namespace quillet::upnp {
namespace {

using dnssd::testing::BackgroundCommand;
using dnssd::testing::InNamespace;
using dnssd::testing::TestNetwork;
using namespace std::chrono_literals;

constexpr const char* renderer_uuid = "7d1c2a9e-4b3f-4e8a-9c61-0a5b6c7d8e9f";
const std::string zone_id = std::string("upnp-") + renderer_uuid;

nlohmann::json get_json(const api::testing::ServerProcess& server, const std::string& target) {
    const auto reply = api::testing::http_get(server.port(), target);
    EXPECT_EQ(reply.status, 200u) << target << " " << reply.body;
    return nlohmann::json::parse(reply.body);
}

nlohmann::json command(const api::testing::ServerProcess& server, const nlohmann::json& body) {
    const auto reply =
        api::testing::http(server.port(), {.method = "POST",
                                           .target = "/api/zones/" + zone_id + "/command",
                                           .headers = {{"Content-Type", "application/json"}},
                                           .body = body.dump()});
    EXPECT_EQ(reply.status, 200u) << body.dump() << " " << reply.body;
    return nlohmann::json::parse(reply.body);
}

// Polls the zone until `done` holds; the last state seen, for the failure message.
bool wait_for_zone(const api::testing::ServerProcess& server,
                   const std::function<bool(const nlohmann::json&)>& done, nlohmann::json& last,
                   std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        last = get_json(server, "/api/zones/" + zone_id);
        if (done(last)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST(GmediarenderZone, PlaysNextSeeksAndStops) {
    if (formats::testing::run("command -v gmediarender || true").empty()) {
        GTEST_SKIP() << "gmediarender is not installed";
    }
    auto network = TestNetwork::create();
    if (!network) GTEST_SKIP() << network.error();
    formats::testing::TempDir scratch;
    std::filesystem::create_directories(scratch / "music");
    for (const char* name : {"a", "b"}) {
        const auto file = scratch / "music" / (std::string(name) + ".flac");
        formats::testing::make_flac(file, {.seconds = 60});
        formats::testing::run(std::string("metaflac --set-tag=TITLE=") + name +
                              " --set-tag=ARTIST=Tester --set-tag=ALBUM=Renderer " +
                              formats::testing::quote(file.string()));
    }

    // sync=true makes the fake sink take the audio at its real pace, so positions move as on a
    // loudspeaker.
    // The renderer does not end with its standard input: the shell stops it when the input
    // closes, so that the test's end ends it.
    BackgroundCommand renderer(
        TestNetwork::in(network->client()) +
            "sh -c 'gmediarender --gstout-audiopipe \"fakesink sync=true\" -f \"Test Renderer\" "
            "-u " +
            renderer_uuid +
            " --logfile stdout & renderer=$!; cat >/dev/null; "
            "kill $renderer; wait $renderer'",
        scratch / "renderer.log");

    // The server searches for renderers as it starts and then once a minute: the renderer must
    // answer the first search. Its address may take a moment to become usable in the new network.
    const auto ready_by = std::chrono::steady_clock::now() + 60s;
    while (renderer.output().find("Ready for rendering.") == std::string::npos &&
           std::chrono::steady_clock::now() < ready_by) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(renderer.output().find("Ready for rendering."), std::string::npos)
        << renderer.output();

    const InNamespace in_server(network->server());
    api::testing::ServerProcess server({
        .env = {{"QUILLET_BIND", "0.0.0.0"}},
        .music = {scratch / "music"},
    });
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    ASSERT_TRUE(server.wait_for_log("UPnP renderer found", 60s))
        << server.log() << renderer.output();
    ASSERT_TRUE(server.wait_for_log("player connected player_id=" + zone_id, 30s)) << server.log();

    std::vector<std::int64_t> ids;
    nlohmann::json tracks;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ids.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        ids.clear();
        tracks = get_json(server, "/api/tracks?sort=title");
        for (const auto& t : tracks["items"]) {
            ids.push_back(t["id"].get<std::int64_t>());
        }
        if (ids.size() < 2) std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(ids.size(), 2u) << tracks.dump() << server.log();

    nlohmann::json zone;
    const auto playing = [&](std::int64_t track, std::int64_t from_ms) {
        return [track, from_ms](const nlohmann::json& z) {
            return z["state"] == "playing" && z["playerOnline"] == true &&
                   !z["currentTrack"].is_null() && z["currentTrack"]["id"] == track &&
                   z["positionMs"].get<std::int64_t>() >= from_ms;
        };
    };

    command(server, {{"command", "playTracks"}, {"trackIds", ids}});
    ASSERT_TRUE(wait_for_zone(server, playing(ids[0], 1000), zone)) << zone.dump() << server.log();
    EXPECT_EQ(zone["signalPath"]["nodes"][2]["title"], "Test Renderer");
    EXPECT_TRUE(renderer.output().find("/api/stream/" + std::to_string(ids[0])) !=
                std::string::npos)
        << renderer.output();

    command(server, {{"command", "next"}});
    ASSERT_TRUE(wait_for_zone(server, playing(ids[1], 1000), zone)) << zone.dump();
    EXPECT_EQ(zone["currentIndex"], 1);

    command(server, {{"command", "seek"}, {"positionMs", 40000}});
    ASSERT_TRUE(wait_for_zone(server, playing(ids[1], 41000), zone)) << zone.dump();

    command(server, {{"command", "stop"}});
    ASSERT_TRUE(wait_for_zone(
        server, [](const nlohmann::json& z) { return z["state"] == "stopped"; }, zone))
        << zone.dump();
    EXPECT_EQ(zone["playerOnline"], true);
}

}  // namespace
}  // namespace quillet::upnp
