// quillet-server drives a real UPnP renderer, Debian's gmediarender with GStreamer's fake sink,
// end to end: discovery, playTracks, next, seek and stop, and the end of a track sought to its
// end with each repeat mode, over a network inside two namespaces of the test's own. The renderer
// fetches the audio from the server's stream endpoint itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
// Longer than the driver's end margin (15 s), so that a stop counts as a track's end only where
// the track really got to its end.
constexpr std::int64_t track_ms = 30000;

// The renderer in one namespace and the server in the other, with two tracks "a" and "b".
class GmediarenderZone : public ::testing::Test {
  protected:
    void SetUp() override {
        if (formats::testing::run("command -v gmediarender || true").empty()) {
            GTEST_SKIP() << "gmediarender is not installed";
        }
        auto made = TestNetwork::create();
        if (!made) GTEST_SKIP() << made.error();
        network.emplace(std::move(*made));
        std::filesystem::create_directories(scratch / "music");
        for (const char* name : {"a", "b"}) {
            const auto file = scratch / "music" / (std::string(name) + ".flac");
            formats::testing::make_flac(file, {.seconds = track_ms / 1000.0});
            formats::testing::run(std::string("metaflac --set-tag=TITLE=") + name +
                                  " --set-tag=ARTIST=Tester --set-tag=ALBUM=Renderer " +
                                  formats::testing::quote(file.string()));
        }

        // sync=true makes the fake sink take the audio at its real pace, so positions move as on
        // a loudspeaker. The renderer does not end with its standard input: the shell stops it
        // when the input closes, so that the test's end ends it.
        renderer = std::make_unique<BackgroundCommand>(
            TestNetwork::in(network->client()) +
                "sh -c 'gmediarender --gstout-audiopipe \"fakesink sync=true\" -f \"Test "
                "Renderer\" -u " +
                renderer_uuid +
                " --logfile stdout & renderer=$!; cat >/dev/null; "
                "kill $renderer; wait $renderer'",
            scratch / "renderer.log");

        // The server searches for renderers as it starts and then once a minute: the renderer
        // must answer the first search. Its address may take a moment to become usable in the
        // new network.
        const auto ready_by = std::chrono::steady_clock::now() + 60s;
        while (renderer->output().find("Ready for rendering.") == std::string::npos &&
               std::chrono::steady_clock::now() < ready_by) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(renderer->output().find("Ready for rendering."), std::string::npos)
            << renderer->output();

        in_server.emplace(network->server());
        server = std::make_unique<api::testing::ServerProcess>(api::testing::ServerOptions{
            .env = {{"QUILLET_BIND", "0.0.0.0"}},
            .music = {scratch / "music"},
        });
        ASSERT_TRUE(server->wait_listening()) << server->log() << server->errors();
        ASSERT_TRUE(server->wait_for_log("UPnP renderer found", 60s))
            << server->log() << renderer->output();
        ASSERT_TRUE(server->wait_for_log("player connected player_id=" + zone_id, 30s))
            << server->log();

        nlohmann::json tracks;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (ids.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            ids.clear();
            tracks = get_json("/api/tracks?sort=title");
            for (const auto& t : tracks["items"]) {
                ids.push_back(t["id"].get<std::int64_t>());
            }
            if (ids.size() < 2) std::this_thread::sleep_for(200ms);
        }
        ASSERT_EQ(ids.size(), 2u) << tracks.dump() << server->log();
    }
    void TearDown() override {
        server.reset();
        in_server.reset();
        renderer.reset();
    }

    nlohmann::json get_json(const std::string& target) const {
        const auto reply = api::testing::http_get(server->port(), target);
        EXPECT_EQ(reply.status, 200u) << target << " " << reply.body;
        return nlohmann::json::parse(reply.body);
    }

    nlohmann::json command(const nlohmann::json& body) const {
        const auto reply =
            api::testing::http(server->port(), {.method = "POST",
                                                .target = "/api/zones/" + zone_id + "/command",
                                                .headers = {{"Content-Type", "application/json"}},
                                                .body = body.dump()});
        EXPECT_EQ(reply.status, 200u) << body.dump() << " " << reply.body;
        return nlohmann::json::parse(reply.body);
    }

    // Polls the zone until `done` holds; `trail` gathers each state it passed through ("index:
    // state@position"), for the failure message.
    bool wait_for_zone(const std::function<bool(const nlohmann::json&)>& done, std::string& trail,
                       std::chrono::seconds limit = 60s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string last;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto zone = get_json("/api/zones/" + zone_id);
            const std::string seen = zone["currentIndex"].dump() + ":" +
                                     zone["state"].get<std::string>() + "@" +
                                     zone["positionMs"].dump();
            if (seen != last) trail += seen + " ";
            last = seen;
            if (done(zone)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    formats::testing::TempDir scratch;
    std::optional<TestNetwork> network;
    std::unique_ptr<BackgroundCommand> renderer;
    std::optional<InNamespace> in_server;
    std::unique_ptr<api::testing::ServerProcess> server;
    std::vector<std::int64_t> ids;
};

// Whether the zone plays track `index` from `from_ms` on.
std::function<bool(const nlohmann::json&)> playing(std::int64_t index, std::int64_t from_ms) {
    return [index, from_ms](const nlohmann::json& z) {
        return z["state"] == "playing" && z["playerOnline"] == true && z["currentIndex"] == index &&
               z["positionMs"].get<std::int64_t>() >= from_ms;
    };
}

TEST_F(GmediarenderZone, PlaysNextSeeksAndStops) {
    std::string trail;
    command({{"command", "playTracks"}, {"trackIds", ids}});
    ASSERT_TRUE(wait_for_zone(playing(0, 1000), trail)) << trail << server->log();
    const auto zone = get_json("/api/zones/" + zone_id);
    EXPECT_EQ(zone["currentTrack"]["id"], ids[0]);
    EXPECT_EQ(zone["signalPath"]["nodes"][2]["title"], "Test Renderer");
    EXPECT_TRUE(renderer->output().find("/api/stream/" + std::to_string(ids[0])) !=
                std::string::npos)
        << renderer->output();

    command({{"command", "next"}});
    ASSERT_TRUE(wait_for_zone(playing(1, 1000), trail)) << trail;
    command({{"command", "seek"}, {"positionMs", 20000}});
    ASSERT_TRUE(wait_for_zone(playing(1, 21000), trail)) << trail;

    command({{"command", "stop"}});
    ASSERT_TRUE(
        wait_for_zone([](const nlohmann::json& z) { return z["state"] == "stopped"; }, trail))
        << trail;
    EXPECT_EQ(get_json("/api/zones/" + zone_id)["playerOnline"], true);
}

// The queue is [a, b]; b, the last, plays and is sought into its last second, to its end and past
// it. The track ends every time: repeat off stops the zone at the end of the queue, repeat all
// goes on with a, repeat one plays b again from its start.
TEST_F(GmediarenderZone, ASeekToTheEndEndsTheTrackInEachRepeatMode) {
    command({{"command", "setAutoplay"}, {"autoplay", false}});
    for (const std::string repeat : {"off", "all", "one"}) {
        for (const std::int64_t position : {track_ms - 600, track_ms, track_ms + 5000}) {
            SCOPED_TRACE("repeat " + repeat + ", seek to " + std::to_string(position) + " ms");
            std::string trail;
            command({{"command", "setRepeat"}, {"repeat", repeat}});
            command({{"command", "playTracks"}, {"trackIds", ids}, {"startIndex", 1}});
            // Sought once the renderer reports it plays: a seek while its stream still starts
            // may be lost, and the track then plays from its start.
            ASSERT_TRUE(wait_for_zone(playing(1, 1000), trail)) << trail;
            trail.clear();
            command({{"command", "seek"}, {"positionMs", position}});
            EXPECT_TRUE(wait_for_zone(
                [&](const nlohmann::json& z) {
                    if (repeat == "off") {
                        return z["state"] == "stopped" && z["currentIndex"] == 1 &&
                               z["positionMs"] == 0;
                    }
                    if (repeat == "all") return playing(0, 0)(z);
                    return playing(1, 0)(z) && z["positionMs"].get<std::int64_t>() < track_ms / 2;
                },
                trail, 30s))
                << trail;
            command({{"command", "stop"}});
        }
    }
}

}  // namespace
}  // namespace quillet::upnp
