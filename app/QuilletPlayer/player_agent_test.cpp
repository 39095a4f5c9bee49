/*
 * Checks the player agent without a server: which stream addresses it may play, which settings
 * outlive an agent, where engine events go and which output device is used. The fixture supplies a
 * temporary folder, a manual clock and a fake audio system, and a case builds its agents on them.
 * Engine events and the device watch reach the agent through the Qt event loop, so the cases that
 * wait for them keep calling processEvents, with a limit in real time because the manual clock
 * stands still.
 */
#include "app/QuilletPlayer/player_agent.hpp"

#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::player {
namespace {

using playback::testing::FakeAudioSystem;
using playback::testing::ManualClock;

// Registered while statics are initialised, before the tests run, because timers and queued events
// need a Qt application. GoogleTest owns and deletes the environment; the variable exists just to
// run the call.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

TEST(StreamAddress, OnlyTheServersOwnOriginPlays) {
    const QUrl base("http://127.0.0.1:8840");
    // Each refused address breaks the origin rule in its own way: a local file, a path with no
    // scheme, another port, another host, another scheme, or a user name in front of the right
    // host. The upper-case HTTP passes because QUrl lower-cases the scheme.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8840/api/stream/7", true},
        {"HTTP://127.0.0.1:8840/api/stream/7", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"http://127.0.0.1:8841/api/stream/7", false},
        {"http://evil.example:8840/api/stream/7", false},
        {"https://127.0.0.1:8840/api/stream/7", false},
        {"http://user@127.0.0.1:8840/api/stream/7", false},
        {"ftp://127.0.0.1:8840/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServerStreamURL(QUrl(c.url), base), c.allowed) << c.url;
    // A missing port counts as the scheme's default, so an https address without a port matches a
    // base that spells out 443.
    EXPECT_TRUE(isServerStreamURL(QUrl("https://music.example/api/stream/1"),
                                  QUrl("https://music.example:443")));
}

class PlayerAgentTest : public ::testing::Test {
  protected:
    formats::testing::TempDir dir;
    ManualClock clock;
    // Built from the clock, so it has to be declared after it. Agents are locals of the test
    // bodies and are gone before these members are destroyed.
    FakeAudioSystem audio{clock, 512};
    playback::testing::FakeDevice device = playback::testing::usbConverter();
};

TEST_F(PlayerAgentTest, PlayerIdAndSettingsPersist) {
    audio.setDefault(audio.add(device));
    const auto file = dir / "player.json";
    std::string id;
    {
        // The block ends the first agent and its defaults, so that what is checked afterwards can
        // have come from nowhere but the file.
        PlayerDefaults defaults(file);
        PlayerAgent agent({.name = "Test"}, defaults, audio);
        id = agent.playerId();
        EXPECT_TRUE(std::regex_match(id, std::regex("mac-[0-9a-f]{8}"))) << id;
        EXPECT_TRUE(agent.exclusive());
        EXPECT_FALSE(agent.replayGain());  // a USB converter: off by default
        // An entry the agent is expected to drop: it must be gone from the file after the setters
        // below have run.
        defaults.set("output.volumeOverrides", nlohmann::json::object());
        agent.setExclusive(false);
        agent.setReplayGain(true);
        agent.setEQ(playback::EQSettings::make(true, 2, 0, -1));
        EXPECT_TRUE(agent.replayGain());
    }
    PlayerDefaults defaults(file);
    EXPECT_FALSE(defaults.value("output.volumeOverrides"));
    PlayerAgent again({.name = "Test"}, defaults, audio);
    EXPECT_EQ(again.playerId(), id);
    EXPECT_FALSE(again.exclusive());
    // The override is kept under the uid of the device in use when it was set, here "usb", and not
    // as one switch for all outputs.
    EXPECT_EQ(again.replayGainOverrides(), (std::map<std::string, bool>{{"usb", true}}));
    EXPECT_EQ(again.eq(), playback::EQSettings::make(true, 2, 0, -1));

    // Stored values of the wrong type fall back to defaults, while any string does as a player id.
    // "yes" is not a boolean, so exclusive returns to true although false was saved before. The
    // number under "x" discards the whole override map, including the valid entry for "usb".
    defaults.set("playerId", "anything");
    defaults.set("output.exclusive", "yes");
    defaults.set("output.replayGainOverrides", {{"usb", true}, {"x", 1}});
    defaults.set("output.eq", "garbage");
    PlayerAgent odd({.name = "Test"}, defaults, audio);
    EXPECT_EQ(odd.playerId(), "anything");
    EXPECT_TRUE(odd.exclusive());
    EXPECT_TRUE(odd.replayGainOverrides().empty());
    EXPECT_EQ(odd.eq(), playback::EQSettings::flat());
}

// Without a socket nothing is reported and nothing changes; with a standalone handler the
// events go there.
TEST_F(PlayerAgentTest, EventsWithoutASocketAreDropped) {
    PlayerDefaults defaults(dir / "player.json");
    // With no tick interval the test ticks the engine itself. No device has been added either, so
    // there is no current one.
    PlayerAgent agent({.name = "Test", .clock = &clock, .tickInterval = std::nullopt}, defaults,
                      audio);
    EXPECT_FALSE(agent.currentDevice());
    agent.playback().load(
        playback::testing::fileTrack(1, "/nonexistent.flac", "flac", 44100, 16, 2, 1000), 0, true);
    agent.playback().waitIdle();
    // That nothing happens cannot be waited for, so a fixed 50 rounds give the failed load time to
    // be delivered and dropped.
    for (int i = 0; i < 50; ++i) {
        agent.playback().tick();
        agent.playback().waitIdle();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(agent.lastError());
    EXPECT_EQ(agent.state(), playback::PlayerState::stopped);

    std::vector<playback::PlayerEvent> seen;
    // From here on the same kind of load must set lastError as well as reach the handler.
    agent.onStandaloneEvent = [&](const playback::PlayerEvent& e) { seen.push_back(e); };
    agent.playback().load(
        playback::testing::fileTrack(2, "/nonexistent.flac", "flac", 44100, 16, 2, 1000), 0, true);
    // The failure arrives when the engine's own threads get to it, which a loaded machine delays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ticking alone is not enough: the agent handles the failure on this thread, inside
    // processEvents.
    while (!agent.lastError() && std::chrono::steady_clock::now() < deadline) {
        agent.playback().tick();
        agent.playback().waitIdle();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(agent.lastError());
    EXPECT_FALSE(seen.empty());
}

// The device list is watched: a chosen converter that is unplugged gives way to the default,
// and is used again when it comes back, without anyone choosing it again.
TEST_F(PlayerAgentTest, ChosenDeviceThatComesBackIsUsedAgain) {
    playback::testing::FakeDevice builtIn;
    builtIn.uid = "builtin";
    builtIn.name = "Speakers";
    // The built-in speakers are the default, so they are what remains when the chosen converter
    // goes away.
    audio.setDefault(audio.add(builtIn));
    const auto usb = audio.add(device);
    PlayerDefaults defaults(dir / "player.json");
    PlayerAgent agent({.name = "Test",
                       .clock = &clock,
                       .tickInterval = std::nullopt,
                       .deviceWatchInterval = std::chrono::milliseconds(10)},
                      defaults, audio);
    agent.setDeviceUID("usb");
    ASSERT_EQ(agent.currentDevice()->uid(), "usb");

    // The watch timer can fire only while this loop processes events. The device is tested before
    // its uid is read, since there may be none for a moment.
    const auto waitForDevice = [&](const std::string& uid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            if (agent.currentDevice() && agent.currentDevice()->uid() == uid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    audio.unplug(usb);
    EXPECT_TRUE(waitForDevice("builtin"));
    EXPECT_EQ(agent.devices().size(), 1u);
    // Added anew with the same uid, which is what the stored choice is matched against.
    audio.add(device);  // plugged in again
    EXPECT_TRUE(waitForDevice("usb"));
    EXPECT_EQ(agent.devices().size(), 2u);
    EXPECT_EQ(agent.deviceUID(), "usb") << "the choice itself never changed";
}

// With no device chosen the player follows the system's default output when it changes, and a
// playing track goes on there.
TEST_F(PlayerAgentTest, ANewDefaultOutputIsFollowed) {
    // A copy of the converter under another uid, so that both outputs have the same abilities and
    // the switch depends on the default alone.
    playback::testing::FakeDevice builtIn = device;
    builtIn.uid = "builtin";
    builtIn.name = "Speakers";
    audio.setDefault(audio.add(builtIn));
    const auto usb = audio.add(device);
    const auto wav = dir / "tone.wav";
    playback::testing::make_source_wav(wav,
                                       {.rate = 44100, .bits = 16, .channels = 2, .seconds = 2});
    PlayerDefaults defaults(dir / "player.json");
    PlayerAgent agent({.name = "Test",
                       .clock = &clock,
                       .tickInterval = std::nullopt,
                       .deviceWatchInterval = std::chrono::milliseconds(10)},
                      defaults, audio);
    const auto playsOn = [&](const std::string& uid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            // There is no output until the engine has opened one, hence the null check before
            // asking for its device.
            const auto out = agent.playback().output();
            if (out && out->device().uid() == uid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    agent.playback().load(playback::testing::fileTrack(1, wav.string(), "wav", 44100, 16, 2, 2000),
                          0, true);
    ASSERT_TRUE(playsOn("builtin"));
    // No second load follows, so the output on the other device has to come from the track that is
    // already loaded.
    audio.setDefault(usb);
    EXPECT_TRUE(playsOn("usb"));
    EXPECT_FALSE(agent.deviceUID()) << "still no device chosen";
}

// The system's default output is offered as "System Default" (no device chosen), never as a
// device of its own.
TEST_F(PlayerAgentTest, SystemDefaultDeviceIsNotListedByName) {
    playback::testing::FakeDevice fallback;
    // This uid is what marks the entry as the system default. The list leaves it out, yet
    // currentDevice still returns it because no device was chosen.
    fallback.uid = std::string(playback::kSystemDefaultUID);
    fallback.name = "System Default";
    audio.setDefault(audio.add(fallback));
    audio.add(device);
    PlayerDefaults defaults(dir / "player.json");
    PlayerAgent agent({.name = "Test", .clock = &clock, .tickInterval = std::nullopt}, defaults,
                      audio);
    ASSERT_EQ(agent.devices().size(), 1u);
    EXPECT_EQ(agent.devices()[0].uid(), "usb");
    EXPECT_EQ(agent.currentDevice()->name(), "System Default");
}

}  // namespace
}  // namespace quillet::player
