// The player endpoint against the real quillet-server: hello, load, preload, state reports and
// the track end over the server's /ws, with the audio streamed from the server and played on a
// fake device.
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/QuilletKit/link/rest_session.hpp"
#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::player {
namespace {

namespace fs = std::filesystem;
using formats::testing::quote;
using formats::testing::run;
using namespace std::chrono_literals;

// The socket and the agent's queued events need a Qt application, so it is registered before the
// tests run.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

// Writes the recorded states as "track:state@position" for failure messages, with 0 for no track
// and the state as its enum number. Track 7 in state 1 at 1500 ms gives "7:1@1500 ".
std::string describe(const std::vector<kit::schemas::ZoneState>& zones) {
    std::string text;
    for (const auto& zone : zones) {
        text += std::to_string(zone.currentTrack ? zone.currentTrack->id : 0) + ":" +
                std::to_string(static_cast<int>(zone.state)) + "@" +
                std::to_string(zone.positionMs) + " ";
    }
    return text;
}

// Runs a server process on two generated tracks and gives each test an agent and an unopened
// socket. The test starts the socket with its own callbacks and then drives everything through
// pumpUntil.
class PlayerServerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The socket goes first because its callbacks refer to the agent. Both go before the
        // defaults, audio system and clock that the agent uses.
        socket.reset();
        player.reset();
    }
    void SetUp() override {
        const fs::path music = dir / "music";
        fs::create_directories(music);
        // Two tagged tracks of two seconds on one album. The second character of the file name is
        // the track number, so "01.flac" gives 1.
        for (const auto& [file, title, seconds] :
             {std::tuple{"01.flac", "One", 2.0}, std::tuple{"02.flac", "Two", 2.0}}) {
            const fs::path wav = dir / (std::string(file) + ".wav");
            playback::testing::make_source_wav(
                wav, {.rate = 44100, .bits = 16, .channels = 2, .seconds = seconds});
            run("flac -s -f -T ARTIST=Band -T ALBUM=Record -T TITLE=" + std::string(title) +
                " -T TRACKNUMBER=" + std::string(file).substr(1, 1) + " -o " +
                quote((music / file).string()) + " " + quote(wav.string()));
        }
        server = std::make_unique<api::testing::ServerProcess>(api::testing::ServerOptions{
            .env = {{"QUILLET_BONJOUR", "0"}}, .music = {music}, .data_dir = dir / "data"});
        ASSERT_TRUE(server->wait_listening()) << server->errors();
        // Listening does not mean the music has been scanned, so this waits until both files have
        // a row in the library.
        ASSERT_TRUE(waitReal([&] { return trackId("01.flac") > 0 && trackId("02.flac") > 0; }));
        audio.setDefault(audio.add(playback::testing::usbConverter()));
        defaults.emplace(dir / "player.json");
        // The tick interval keeps its default of 50 ms, so the engine is ticked in real time while
        // its clock moves only when pumpUntil advances it.
        player = std::make_unique<PlayerAgent>(
            PlayerAgent::Options{.name = "Test Computer", .clock = &clock}, *defaults, audio);
        quillet = std::make_unique<kit::QuilletServer>(
            QUrl(QString::fromStdString(server->base_url())), std::make_shared<kit::RestSession>());
        socket = std::make_unique<kit::ServerSocket>(quillet->webSocketURL());
    }

    std::int64_t trackId(const std::string& file) {
        try {
            // Reads the id straight from the server's database, waiting up to five seconds if it
            // is locked. With no matching row the output is empty and stoll throws, which becomes
            // 0, meaning not there yet.
            return std::stoll(run("sqlite3 -cmd '.timeout 5000' " +
                                  quote((dir / "data" / "library.db").string()) +
                                  " \"SELECT id FROM tracks WHERE file_name = '" + file + "'\""));
        } catch (const std::exception&) {
            return 0;
        }
    }

    // Does not run the Qt loop, so it suits conditions met by another process, such as the
    // server's scan, and not those that depend on the socket or the agent.
    static bool waitReal(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Runs the Qt loop and plays the fake device while the feeder keeps ahead of it.
    bool pumpUntil(PlayerAgent& agent, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto out = agent.playback().output();
            // About four times real time, so that the engine's 50 ms ticks see each stage.
            const auto now = std::chrono::steady_clock::now();
            // The clock moves only when the output is running, the last step is at least 3 ms old
            // and enough audio is buffered; a loaded machine therefore slows playback instead of
            // causing underruns. The feederWaiting() alternative lets the clock go on with less
            // than 2048 in the ring, as when the last track runs out.
            if (out && out->isRunning() && !out->isPaused() && now - lastAdvance >= 3ms &&
                (out->ring().available() >= 2048 || agent.playback().feederWaiting())) {
                lastAdvance = now;
                // 11.61 ms is 512 frames at 44.1 kHz, the same 512 the fake audio system is built
                // with. One step every 3 ms is at most about 3.9 times real time.
                clock.advance(std::chrono::microseconds(11610));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return true;
    }

    formats::testing::TempDir dir;
    std::unique_ptr<api::testing::ServerProcess> server;
    // Real time of the last clock step, used to keep the steps apart.
    std::chrono::steady_clock::time_point lastAdvance;
    // Declared before the audio system and the player, which both use it.
    playback::testing::ManualClock clock;
    playback::testing::FakeAudioSystem audio{clock, 512};
    std::optional<PlayerDefaults> defaults;
    std::unique_ptr<PlayerAgent> player;
    std::unique_ptr<kit::QuilletServer> quillet;
    std::unique_ptr<kit::ServerSocket> socket;
};

TEST_F(PlayerServerTest, ZonePlaysThroughBothTracksAndStops) {
    PlayerAgent& agent = *player;

    std::vector<kit::schemas::ZoneState> zones;  // every state of our zone, in order
    std::vector<std::string> errors;
    socket->start(
        [&](const kit::ServerEvent& event) {
            // The zone of this player has the player's id, which is how its states are told from
            // those of other zones.
            if (const auto* z = std::get_if<kit::events::ZoneState>(&event)) {
                if (z->zone.id == agent.playerId()) zones.push_back(z->zone);
            } else if (const auto* e = std::get_if<kit::events::Error>(&event)) {
                errors.push_back(e->message);
            }
            agent.handle(event);
        },
        [&] { agent.attach(*socket, *quillet, "This Computer"); });
    // The command below needs a zone whose player is online, so it waits for the server to say so.
    ASSERT_TRUE(pumpUntil(agent, [&] { return !zones.empty() && zones.back().playerOnline; }));

    const std::int64_t one = trackId("01.flac");
    const std::int64_t two = trackId("02.flac");
    socket->send(kit::ZoneCommand(kit::zone_commands::PlayTracks{{one, two}, 0}), agent.playerId());

    // The whole queue plays: track one, then two without a gap, then the zone stops.
    ASSERT_TRUE(pumpUntil(agent, [&] {
        // The zone keeps its last track when it stops, so the end of the queue is track two
        // together with the stopped state. Stopped alone would also match the time before
        // playback.
        return !zones.empty() && zones.back().currentTrack &&
               zones.back().currentTrack->id == two &&
               zones.back().state == kit::schemas::PlayState::stopped;
    })) << describe(zones);
    // Finds the first playing state of a track, or end() if there was none. The iterators stay
    // valid because the Qt loop is not run again, so nothing more is added to zones.
    const auto playing = [&](std::int64_t id) {
        return std::find_if(zones.begin(), zones.end(), [&](const auto& zone) {
            return zone.currentTrack && zone.currentTrack->id == id &&
                   zone.state == kit::schemas::PlayState::playing;
        });
    };
    const auto firstPlaying = playing(one);
    ASSERT_NE(firstPlaying, zones.end()) << describe(zones);
    EXPECT_TRUE(firstPlaying->signalPath.has_value());
    const auto secondPlaying = playing(two);
    ASSERT_NE(secondPlaying, zones.end()) << describe(zones);
    // States are stored in order of arrival, so a later iterator means a later report.
    EXPECT_GT(secondPlaying, firstPlaying);
    // The position advances while a track plays.
    const auto latest =
        std::max_element(zones.begin(), zones.end(),
                         [](const auto& a, const auto& b) { return a.positionMs < b.positionMs; });
    // The tracks last 2000 ms, so a position of 1000 or more must have been reported well after a
    // track began.
    EXPECT_GE(latest->positionMs, 1000) << describe(zones);
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(agent.playback().underrunFrames(), 0);
    EXPECT_EQ(agent.state(), playback::PlayerState::stopped);
}

// A load whose address leaves the server is refused and reported, not played.
TEST_F(PlayerServerTest, LoadOfAnotherOriginIsRefused) {
    PlayerAgent& agent = *player;
    // Set after attach, since the agent needs a server before it can compare origins.
    bool hello = false;
    socket->start([&](const kit::ServerEvent& event) { agent.handle(event); },
                  [&] {
                      agent.attach(*socket, *quillet, "This Computer");
                      hello = true;
                  });
    ASSERT_TRUE(pumpUntil(agent, [&] { return hello; }));

    kit::schemas::Track track;
    track.id = 5;
    track.durationMs = 1000;
    track.format.codec = "flac";
    track.format.sampleRate = 44100;
    track.format.bitsPerSample = 16;
    track.format.channels = 2;
    // A real, playable file, so a refusal cannot be put down to a missing one.
    const std::string local = (dir / "music" / "01.flac").string();
    const std::string otherScheme = "https" + server->base_url().substr(4) + "/api/stream/1";
    for (const std::string& url : {"file://" + local, std::string("file:/etc/passwd"), otherScheme,
                                   std::string("http://127.0.0.2:1/api/stream/1")}) {
        // Handed directly to the agent as if the server had sent it, with playback requested.
        agent.handle(kit::events::Load{track, url, 0, true});
        ASSERT_TRUE(pumpUntil(agent, [&] { return agent.lastError().has_value(); })) << url;
        EXPECT_NE(agent.lastError()->find("refused to play"), std::string::npos);
        // No output exists, so the refusal came before any device was opened.
        EXPECT_EQ(agent.playback().output(), nullptr);
        // A relative address belongs to the attached server and is accepted. Accepting it clears
        // the error, without which the next round's wait would be met by the old one.
        agent.handle(kit::events::Load{track, "/api/stream/999999", 0, false});  // clears it
        ASSERT_FALSE(agent.lastError().has_value());
        agent.playback().stop();
        agent.playback().waitIdle();
    }
}

}  // namespace
}  // namespace quillet::player
