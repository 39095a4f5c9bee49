// The quit while the sound server hangs: this computer's player on a private PulseAudio daemon
// stopped with SIGSTOP, before the engine noticed and after. Every device call may wait a minute
// here, so only the quit's own bound can end the device waits: the player ends well within that.
#include "app/Quillet/shell/quit_device_waits.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <future>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/PlaybackKit/output/alsa_audio_system.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
namespace ev = playback::player_events;
using testing::waitUntil;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

TEST(QuitWhileTheSoundServerHangs, EndsThePlayerWithinTheQuitsBound) {
    formats::testing::TempDir dir;
    const auto wav = dir / "long.wav";
    playback::testing::make_source_wav(wav,
                                       {.rate = 48000, .bits = 16, .channels = 2, .seconds = 30});
    for (const bool noticed : {false, true}) {
        SCOPED_TRACE(noticed ? "after the player noticed" : "before the player noticed");
        playback::testing::PulseAudioSink pulse(dir / (noticed ? "noticed" : "unnoticed"));
        ASSERT_EQ(pulse.failure(), "");
        playback::AlsaAudioSystem audio({.open = 60s, .call = 60s});
        const auto bound = boundDeviceWaitsOnQuit(*QCoreApplication::instance(), audio);
        player::PlayerDefaults defaults(dir / "player.json");
        auto agent = std::make_unique<player::PlayerAgent>(
            player::PlayerAgent::Options{.name = "Test Computer",
                                         .outputStallTimeout = 3s,
                                         .deviceWatchInterval = std::nullopt},
            defaults, audio);
        std::vector<playback::PlayerState> states;
        agent->onStandaloneEvent = [&states](const playback::PlayerEvent& event) {
            if (const auto* state = std::get_if<ev::State>(&event)) states.push_back(state->state);
        };
        agent->playback().load(
            playback::testing::fileTrack(1, wav.string(), "wav", 48000, 16, 2, 30000), 0, true);
        ASSERT_TRUE(waitUntil([&] {
            const auto out = agent->playback().output();
            return !states.empty() && states.back() == playback::PlayerState::playing && out &&
                   out->framesHeard() > 48000 / 2;
        }));
        pulse.hang();
        if (noticed) {
            ASSERT_TRUE(waitUntil([&] { return states.back() == playback::PlayerState::stopped; }));
        }

        // The quit, as the app does it: the loop ends (aboutToQuit), the model lets the player
        // go, then the player is destroyed.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        agent->detach();
        auto ended = std::async(std::launch::async, [&agent] { agent.reset(); });
        const bool inTime = ended.wait_for(20s) == std::future_status::ready;
        pulse.resume();
        EXPECT_TRUE(inTime) << "the quit waited for the sound server";
        ended.wait();
        QObject::disconnect(bound);
    }
}

}  // namespace
}  // namespace quillet::app
