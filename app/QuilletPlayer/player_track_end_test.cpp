// A track always ends: this computer's player, on real ALSA outputs (a private PulseAudio daemon
// behind ALSA's pulse plugin, the test plugin that behaves like a sound card, and ALSA's file
// plugin over null), against the real quillet-server. Seeks into the last second of a track, to
// its end and past it, with each repeat mode: the track ends and the queue goes on, or stops at
// its end, every time.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/output/alsa_audio_system.hpp"
#include "app/QuilletKit/link/rest_session.hpp"
#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::player {
namespace {

namespace fs = std::filesystem;
namespace schemas = kit::schemas;
using formats::testing::quote;
using formats::testing::run;
using namespace std::chrono_literals;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

constexpr double kTrackSeconds = 3.0;
constexpr std::int64_t kTrackMs = 3000;

enum class Target { lastSecond, end, pastEnd };

std::int64_t positionOf(Target target) {
    switch (target) {
        case Target::lastSecond:
            return kTrackMs - 600;
        case Target::end:
            return kTrackMs;
        case Target::pastEnd:
            return kTrackMs + 5000;
    }
    return 0;
}

const char* nameOf(Target target) {
    switch (target) {
        case Target::lastSecond:
            return "last second";
        case Target::end:
            return "end";
        case Target::pastEnd:
            return "past the end";
    }
    return "";
}

const char* nameOf(schemas::RepeatMode repeat) {
    switch (repeat) {
        case schemas::RepeatMode::off:
            return "off";
        case schemas::RepeatMode::all:
            return "all";
        case schemas::RepeatMode::one:
            return "one";
    }
    return "";
}

std::string describe(const std::vector<schemas::ZoneState>& zones, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < zones.size(); ++i) {
        const auto& zone = zones[i];
        text += std::to_string(zone.currentIndex.value_or(-1)) + ":" +
                std::to_string(static_cast<int>(zone.state)) + "@" +
                std::to_string(zone.positionMs) + " ";
    }
    return text;
}

enum class Output { pulse, delay, file };

class PlayerTrackEndTest : public ::testing::TestWithParam<Output> {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        const fs::path music = *dir / "music";
        fs::create_directories(music);
        for (const auto& [file, title] :
             {std::pair{"01.flac", "One"}, std::pair{"02.flac", "Two"}}) {
            const fs::path wav = *dir / (std::string(file) + ".wav");
            playback::testing::make_source_wav(
                wav, {.rate = 44100, .bits = 16, .channels = 2, .seconds = kTrackSeconds});
            run("flac -s -f -T ARTIST=Band -T ALBUM=Record -T TITLE=" + std::string(title) +
                " -T TRACKNUMBER=" + std::string(file).substr(1, 1) + " -o " +
                quote((music / file).string()) + " " + quote(wav.string()));
        }
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        const fs::path sinkDir = *dir / ("sink" + std::to_string(++sinks));
        switch (GetParam()) {
            case Output::pulse:
                pulse = std::make_unique<playback::testing::PulseAudioSink>(sinkDir);
                ASSERT_TRUE(pulse->failure().empty()) << pulse->failure();
                break;
            case Output::delay:
                delay = std::make_unique<playback::testing::AlsaDelaySink>(sinkDir, 48000, true, 1);
                break;
            case Output::file:
                file =
                    std::make_unique<playback::testing::AlsaSink>(sinkDir, 48000, std::nullopt, 1);
                break;
        }
        server = std::make_unique<api::testing::ServerProcess>(
            api::testing::ServerOptions{.env = {{"QUILLET_BONJOUR", "0"}},
                                        .music = {*dir / "music"},
                                        .data_dir = *dir / ("data" + std::to_string(sinks))});
        ASSERT_TRUE(server->wait_listening()) << server->errors();
        ASSERT_TRUE(waitReal([&] { return trackId("01.flac") > 0 && trackId("02.flac") > 0; }));
        audio = std::make_unique<playback::AlsaAudioSystem>();
        defaults.emplace(*dir / ("player" + std::to_string(sinks) + ".json"));
        player = std::make_unique<PlayerAgent>(PlayerAgent::Options{.name = "Test Computer"},
                                               *defaults, *audio);
        quillet = std::make_unique<kit::QuilletServer>(
            QUrl(QString::fromStdString(server->base_url())), std::make_shared<kit::RestSession>());
        socket = std::make_unique<kit::ServerSocket>(quillet->webSocketURL());
        socket->start(
            [this](const kit::ServerEvent& event) {
                if (const auto* z = std::get_if<kit::events::ZoneState>(&event)) {
                    if (z->zone.id == player->playerId()) zones.push_back(z->zone);
                }
                player->handle(event);
            },
            [this] { player->attach(*socket, *quillet, "This Computer"); });
        ASSERT_TRUE(pumpUntil([&] { return !zones.empty() && zones.back().playerOnline; }));
        send(kit::zone_commands::SetAutoplay{false});
    }
    void TearDown() override {
        socket.reset();
        player.reset();
        audio.reset();
        server.reset();
        pulse.reset();
        delay.reset();
        file.reset();
    }

    std::int64_t trackId(const std::string& name) {
        try {
            return std::stoll(run("sqlite3 -cmd '.timeout 5000' " +
                                  quote((server->data_dir() / "library.db").string()) +
                                  " \"SELECT id FROM tracks WHERE file_name = '" + name + "'\""));
        } catch (const std::exception&) {
            return 0;
        }
    }
    template <typename Command>
    void send(Command command) {
        socket->send(kit::ZoneCommand(std::move(command)), player->playerId());
    }
    static bool waitReal(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // Runs the Qt loop until `done` holds; false after a bound that only a failed case reaches.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // The index of the first zone state from `from` on that `match` accepts; none when none does.
    std::optional<std::size_t> seen(std::size_t from,
                                    const std::function<bool(const schemas::ZoneState&)>& match) {
        for (std::size_t i = from; i < zones.size(); ++i)
            if (match(zones[i])) return i;
        return std::nullopt;
    }

    static inline formats::testing::TempDir* dir = nullptr;
    static inline int sinks = 0;
    std::unique_ptr<playback::testing::PulseAudioSink> pulse;
    std::unique_ptr<playback::testing::AlsaDelaySink> delay;
    std::unique_ptr<playback::testing::AlsaSink> file;
    std::unique_ptr<api::testing::ServerProcess> server;
    std::unique_ptr<playback::AlsaAudioSystem> audio;
    std::optional<PlayerDefaults> defaults;
    std::unique_ptr<PlayerAgent> player;
    std::unique_ptr<kit::QuilletServer> quillet;
    std::unique_ptr<kit::ServerSocket> socket;
    std::vector<schemas::ZoneState> zones;
};

// The queue is [One, Two]; Two, the last, plays and is sought. Repeat off stops the zone at the
// end of the queue, repeat all goes on with One, repeat one plays Two again from its start.
TEST_P(PlayerTrackEndTest, SeekAtOrPastTheEndEndsTheTrack) {
    const std::int64_t one = trackId("01.flac");
    const std::int64_t two = trackId("02.flac");
    for (const auto repeat :
         {schemas::RepeatMode::off, schemas::RepeatMode::all, schemas::RepeatMode::one}) {
        for (const Target target : {Target::lastSecond, Target::end, Target::pastEnd}) {
            SCOPED_TRACE(std::string("repeat ") + nameOf(repeat) + ", seek to the " +
                         nameOf(target));
            send(kit::zone_commands::SetRepeat{static_cast<kit::RepeatMode>(repeat)});
            const std::size_t start = zones.size();
            send(kit::zone_commands::PlayTracks{{one, two}, 1});
            ASSERT_TRUE(pumpUntil([&] {
                return seen(start,
                            [&](const schemas::ZoneState& zone) {
                                return zone._repeat == repeat && zone.currentIndex == 1 &&
                                       zone.state == schemas::PlayState::playing;
                            })
                    .has_value();
            })) << describe(zones, start);

            const std::int64_t position = positionOf(target);
            const std::size_t before = zones.size();
            send(kit::zone_commands::Seek{position});
            // The zone's own echo of the seek, then what the player reports.
            ASSERT_TRUE(pumpUntil([&] {
                return seen(before, [&](const auto& zone) { return zone.positionMs == position; })
                    .has_value();
            })) << describe(zones, before);
            const std::size_t sought =
                *seen(before, [&](const auto& zone) { return zone.positionMs == position; });
            const auto ended = [&] {
                return seen(sought + 1, [&](const schemas::ZoneState& zone) {
                    switch (repeat) {
                        case schemas::RepeatMode::off:
                            return zone.currentIndex == 1 &&
                                   zone.state == schemas::PlayState::stopped &&
                                   zone.positionMs == 0;
                        case schemas::RepeatMode::all:
                            return zone.currentIndex == 0 &&
                                   zone.state == schemas::PlayState::playing &&
                                   zone.positionMs >= 200;
                        case schemas::RepeatMode::one:
                            return zone.currentIndex == 1 &&
                                   zone.state == schemas::PlayState::playing &&
                                   zone.positionMs >= 200 && zone.positionMs < 2000;
                    }
                    return false;
                });
            };
            EXPECT_TRUE(pumpUntil([&] { return ended().has_value(); })) << describe(zones, before);
            EXPECT_EQ(server->log().find("player error"), std::string::npos) << server->log();
            send(kit::zone_commands::Stop{});
            ASSERT_TRUE(
                pumpUntil([&] { return player->state() == playback::PlayerState::stopped; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerTrackEndTest,
                         ::testing::Values(Output::pulse, Output::delay, Output::file),
                         [](const auto& output) {
                             switch (output.param) {
                                 case Output::pulse:
                                     return std::string("PulseAudio");
                                 case Output::delay:
                                     return std::string("SoundCard");
                                 case Output::file:
                                     return std::string("FileOverNull");
                             }
                             return std::string();
                         });

}  // namespace
}  // namespace quillet::player
