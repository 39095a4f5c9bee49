// A track always ends: this computer's player, on real ALSA outputs (a private PulseAudio daemon
// behind ALSA's pulse plugin, the test plugin that behaves like a sound card, and ALSA's file
// plugin over null), against the real quillet-server. Seeks into the last second of a track, to
// its end and past it, with each repeat mode: the track ends and the queue goes on, or stops at
// its end, every time. And it ends only once it was heard: an album played to its end, where the
// zone stops, is heard to the last sample of its last track.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/engine/busy_processors_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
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

// A short gapless album: three consecutive parts of one recording, each of its own length.
struct AlbumTrack {
    const char* file;
    const char* title;
    int frames;
};
constexpr AlbumTrack kAlbum[] = {
    {"11.flac", "Eleven", 17640}, {"12.flac", "Twelve", 22050}, {"13.flac", "Thirteen", 26460}};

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

// `estimating`: a sound card whose delay is an estimate that runs ahead of what it played, as a
// sound server's may on a busy machine.
enum class Output { pulse, delay, file, estimating };

class PlayerTrackEndTest : public ::testing::TestWithParam<Output> {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        const fs::path music = *dir / "music";
        fs::create_directories(music);
        const auto encode = [&](const fs::path& wav, const std::string& file,
                                const std::string& title, const std::string& album) {
            run("flac -s -f -T ARTIST=Band -T ALBUM=" + album + " -T TITLE=" + title +
                " -T TRACKNUMBER=" + file.substr(1, 1) + " -o " + quote((music / file).string()) +
                " " + quote(wav.string()));
        };
        for (const auto& [file, title] :
             {std::pair{"01.flac", "One"}, std::pair{"02.flac", "Two"}}) {
            const fs::path wav = *dir / (std::string(file) + ".wav");
            playback::testing::make_source_wav(
                wav, {.rate = 44100, .bits = 16, .channels = 2, .seconds = kTrackSeconds});
            encode(wav, file, title, "Record");
        }
        const fs::path recording = *dir / "short.wav";
        playback::testing::make_source_wav(
            recording, {.rate = 44100, .bits = 16, .channels = 2, .seconds = 1.5});
        int first = 0;
        for (const AlbumTrack& track : kAlbum) {
            const fs::path wav = *dir / (std::string(track.file) + ".wav");
            run("sox " + quote(recording.string()) + " " + quote(wav.string()) + " trim " +
                std::to_string(first) + "s " + std::to_string(track.frames) + "s");
            encode(wav, track.file, track.title, "Short");
            first += track.frames;
        }
    }
    static void TearDownTestSuite() { delete dir; }

    // The output's sink, at 48 kHz where ALSA's own configuration sets the rate.
    virtual void makeSink(const fs::path& sinkDir) {
        switch (GetParam()) {
            case Output::pulse:
                pulse = std::make_unique<playback::testing::PulseAudioSink>(sinkDir);
                ASSERT_TRUE(pulse->failure().empty()) << pulse->failure();
                break;
            case Output::delay:
            case Output::estimating:
                delay = std::make_unique<playback::testing::AlsaDelaySink>(
                    sinkDir, 48000, true, 1, GetParam() == Output::estimating ? 0.4 : 0.0);
                break;
            case Output::file:
                file =
                    std::make_unique<playback::testing::AlsaSink>(sinkDir, 48000, std::nullopt, 1);
                break;
        }
    }

    void SetUp() override {
        makeSink(*dir / ("sink" + std::to_string(++sinks)));
        if (HasFatalFailure()) return;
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

std::string outputName(const ::testing::TestParamInfo<Output>& output) {
    switch (output.param) {
        case Output::pulse:
            return "PulseAudio";
        case Output::delay:
            return "SoundCard";
        case Output::file:
            return "FileOverNull";
        case Output::estimating:
            return "SoundCardWhoseDelayRunsAhead";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerTrackEndTest,
                         ::testing::Values(Output::pulse, Output::delay, Output::file), outputName);

// The album's end, heard through each output at the rate of its files, so that what it played is
// the decoded source sample for sample.
class PlayerAlbumEndTest : public PlayerTrackEndTest {
  protected:
    void makeSink(const fs::path& sinkDir) override {
        if (GetParam() == Output::pulse) {
            PlayerTrackEndTest::makeSink(sinkDir);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(pulse->startRecording());
            return;
        }
        // The test's sound card, at the rate of the files, playing at twice real time.
        delay = std::make_unique<playback::testing::AlsaDelaySink>(
            sinkDir, std::nullopt, true, 2, GetParam() == Output::estimating ? 0.4 : 0.0);
    }

    // What the output played so far (for the sound server, once its recording ends).
    std::vector<float> played() { return pulse ? pulse->stopRecording() : delay->played(); }

    // The album as the engine's float path writes it, without its silent frames.
    static std::vector<float> albumAudio() {
        std::vector<float> audio;
        for (const AlbumTrack& track : kAlbum) {
            const auto frames = playback::testing::audibleFrames(
                playback::testing::referenceFloats((*dir / "music" / track.file).string(), 16));
            audio.insert(audio.end(), frames.begin(), frames.end());
        }
        return audio;
    }

    // Plays the album from its first track to its end `times` times, repeat off: the zone stops
    // when the player reports the end of the last track, which stops the player.
    void playAlbumToItsEnd(int times) {
        std::vector<std::int64_t> ids;
        for (const AlbumTrack& track : kAlbum) {
            ids.push_back(trackId(track.file));
            ASSERT_GT(ids.back(), 0);
        }
        const auto last = static_cast<std::int64_t>(ids.size()) - 1;
        send(kit::zone_commands::SetRepeat{kit::RepeatMode::off});
        for (int i = 0; i < times; ++i) {
            SCOPED_TRACE("end " + std::to_string(i + 1));
            const std::size_t start = zones.size();
            send(kit::zone_commands::PlayTracks{ids, 0});
            const auto started = [&] {
                return seen(start, [](const auto& zone) {
                    return zone.currentIndex == 0 && zone.state != schemas::PlayState::stopped;
                });
            };
            ASSERT_TRUE(pumpUntil([&] { return started().has_value(); })) << describe(zones, start);
            ASSERT_TRUE(pumpUntil([&] {
                return seen(*started() + 1,
                            [&](const auto& zone) {
                                return zone.currentIndex == last &&
                                       zone.state == schemas::PlayState::stopped;
                            })
                    .has_value();
            })) << describe(zones, start);
            // The zone's stop reaches the player, which lets its output go and reports that it
            // stopped. The next play is sent after that report, which the zone would otherwise
            // take, arriving after the play, for the state of the next play.
            ASSERT_TRUE(pumpUntil([&] { return player->playback().output() == nullptr; }));
            player->playback().waitIdle();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(server->log().find("player error"), std::string::npos) << server->log();
    }

    // The album `times` in a row in `captured`, silence aside: for each time, the frames of the
    // album that were not heard (the album's frames, from the first missing one to the next one
    // heard).
    static std::string missingFrames(const std::vector<float>& captured, int times) {
        const auto album = albumAudio();
        const auto audible = playback::testing::audibleFrames(captured);
        std::size_t at = 0;
        const auto heard = [&](std::size_t j) {
            return at + 1 < audible.size() && audible[at] == album[j] &&
                   audible[at + 1] == album[j + 1];
        };
        std::string faults;
        for (int i = 0; i < times; ++i) {
            std::size_t j = 0;
            while (j < album.size()) {
                if (heard(j)) {
                    at += 2;
                    j += 2;
                    continue;
                }
                // Heard next: a frame further in, or the next time's first (the rest is missing).
                std::size_t next = j + 2;
                while (next < album.size() && (heard(0) || !heard(next)))
                    next += 2;
                faults += fmt::format("end {}: frames {} to {} of the album not heard; ", i + 1,
                                      j / 2, next / 2);
                j = next;
            }
        }
        if (at < audible.size())
            faults += fmt::format("{} frames heard after the last end", (audible.size() - at) / 2);
        return faults;
    }

    void playAlbumToItsEndTenTimes(bool busy) {
        constexpr int kTimes = 10;
        {
            std::optional<playback::testing::BusyProcessors> load;
            if (busy) load.emplace();
            playAlbumToItsEnd(kTimes);
        }
        if (HasFatalFailure()) return;
        EXPECT_EQ(missingFrames(played(), kTimes), "")
            << "the album has " << albumAudio().size() / 2 << " frames";
    }
};

// The end of the queue is reported once the last frame of its last track was heard, so that the
// stop that follows drops nothing of it: not with a sound server whose delay is an estimate, nor
// with a device whose delay runs ahead of what it played.
TEST_P(PlayerAlbumEndTest, LastTrackIsHeardToItsLastSample) {
    playAlbumToItsEndTenTimes(false);
}

TEST_P(PlayerAlbumEndTest, LastTrackIsHeardToItsLastSampleWhileEveryProcessorIsBusy) {
    playAlbumToItsEndTenTimes(true);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerAlbumEndTest,
                         ::testing::Values(Output::pulse, Output::estimating), outputName);

}  // namespace
}  // namespace quillet::player
