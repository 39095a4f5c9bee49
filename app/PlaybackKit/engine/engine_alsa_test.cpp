// The engine on real ALSA without a sound card: ALSA's `default` device is a plug over a file
// plugin over null (see AlsaSink), so what the engine played is read back and compared with the
// source files made with sox and flac.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/http_fake_fixture.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "app/PlaybackKit/engine/alsa_engine_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"
#include "app/PlaybackKit/output/alsa_audio_system.hpp"
#include "app/PlaybackKit/output/audio_device.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
namespace ev = player_events;
using namespace std::chrono_literals;
using formats::testing::quote;
using formats::testing::run;
using testing::AlsaEngine;
using testing::AlsaSink;
using testing::audibleFrames;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QtApplication);

struct Source {
    std::string file;
    testing::Tone tone;
};

const Source k44{"t44.flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 1.5}};
const Source k48{"t48.flac", {.rate = 48000, .bits = 24, .channels = 2, .seconds = 1.5}};
const Source k96{"t96.flac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 1}};
const Source kLong{"t48long.flac", {.rate = 48000, .bits = 16, .channels = 2, .seconds = 3}};

class EngineAlsaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        for (const Source& source : {k44, k48, k96, kLong}) {
            const fs::path wav = *dir / (source.file + ".wav");
            testing::make_source_wav(wav, source.tone);
            run("flac -s -f -o " + quote(path(source)) + " " + quote(wav.string()));
        }
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string path(const Source& source) { return (*dir / source.file).string(); }
    static PlayableTrack track(std::int64_t id, const Source& source) {
        return testing::fileTrack(id, path(source), "flac", source.tone.rate, source.tone.bits, 2,
                                  static_cast<std::int64_t>(source.tone.seconds * 1000));
    }
    static std::vector<float> reference(const Source& source) {
        return audibleFrames(testing::referenceFloats(path(source), source.tone.bits));
    }
    // A folder of its own for each sink, so that ALSA reads each configuration afresh.
    fs::path sinkDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return *dir / (std::string(info->name()) + std::to_string(++sinks));
    }
    static bool sameFrames(const std::vector<float>& captured, const std::vector<float>& expected) {
        if (captured.size() != expected.size()) {
            ADD_FAILURE() << "captured " << captured.size() / 2 << " audible frames, expected "
                          << expected.size() / 2;
            return false;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (captured[i] != expected[i]) {
                ADD_FAILURE() << "sample " << i << " differs: " << captured[i] << " vs "
                              << expected[i];
                return false;
            }
        }
        return true;
    }

    static inline formats::testing::TempDir* dir = nullptr;
    int sinks = 0;
};

TEST_F(EngineAlsaTest, SystemDefaultIsListedWithoutAnyCard) {
    AlsaSink sink(sinkDir(), 48000);
    AlsaAudioSystem audio;
    const auto fallback = AudioDevice::defaultOutput(audio);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->uid(), "default");
    EXPECT_EQ(fallback->name(), "System Default");
    EXPECT_EQ(fallback->nominalSampleRate(), 48000) << "the rate its path runs";
    EXPECT_FALSE(fallback->takeHogMode()) << "the system's default is always shared";
    EXPECT_EQ(AudioDevice::withUID(audio, "default")->id(), fallback->id());
}

// Through a default held at 48 kHz: a 48 kHz source arrives sample for sample, others are
// resampled by the engine to the rate the path runs, to the end of the last frame.
TEST_F(EngineAlsaTest, SharedDefaultAtAFixedRatePlaysEverySourceRate) {
    for (const Source& source : {k48, k44, k96}) {
        SCOPED_TRACE(source.file);
        AlsaSink sink(sinkDir(), 48000);
        AlsaEngine h;
        h.engine->load(track(1, source), 0, true);
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }));
        EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
        h.engine->stop();
        h.engine->waitIdle();

        const auto captured = audibleFrames(sink.captured());
        const auto paths = h.eventsOf<ev::SignalPathChanged>();
        ASSERT_FALSE(paths.empty());
        const SignalPath& path = paths.back().path;
        EXPECT_FALSE(path.bitPerfect);
        EXPECT_EQ(path.nodes.back().title, "System Default");
        if (source.tone.rate == 48000) {
            sameFrames(captured, reference(source));
            EXPECT_EQ(path.reasons,
                      std::vector<std::string>{"Shared mode: the system can mix other sounds in"});
        } else {
            const double expected =
                std::round(source.tone.seconds * source.tone.rate) * 48000.0 / source.tone.rate;
            EXPECT_NEAR(static_cast<double>(captured.size() / 2), expected, 48.0);
            EXPECT_EQ(path.reasons.front(),
                      "Resampled to 48000 Hz with libsoxr VHQ (the device cannot run " +
                          std::to_string(source.tone.rate) + " Hz)");
        }
    }
}

// A default that takes any rate plays each source at its own, and a change of rate between two
// tracks keeps the whole of the first one.
TEST_F(EngineAlsaTest, RateChangeKeepsTheFirstTracksEnd) {
    AlsaSink sink(sinkDir(), std::nullopt);
    AlsaEngine h;
    h.engine->load(track(1, k44), 0, true);
    h.engine->preload(track(2, k96));
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{2}); }));
    EXPECT_TRUE(h.saw(ev::TrackStarted{2}));
    h.engine->stop();
    h.engine->waitIdle();
    auto expected = reference(k44);
    const auto second = reference(k96);
    expected.insert(expected.end(), second.begin(), second.end());
    sameFrames(audibleFrames(sink.captured()), expected);
}

// Played at real time, paused well inside the track and resumed: every frame arrives once.
TEST_F(EngineAlsaTest, PauseAndResumeLoseNoFrame) {
    AlsaSink sink(sinkDir(), 48000, std::nullopt, 1);
    AlsaEngine h;
    h.engine->load(track(1, kLong), 0, true);
    ASSERT_TRUE(h.waitFor([&] {
        const auto out = h.engine->output();
        return out && out->framesHeard() > 48000 / 4;
    }));
    h.engine->pause();
    h.engine->waitIdle();
    EXPECT_LT(h.engine->output()->framesHeard(), 48000 * 3) << "paused before the end";
    std::this_thread::sleep_for(200ms);
    h.engine->play();
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }));
    h.engine->stop();
    h.engine->waitIdle();
    sameFrames(audibleFrames(sink.captured()), reference(kLong));
}

// Through a device that holds what was written in its buffer (snd_pcm_delay counts it) and loses
// it on snd_pcm_drop, as a sound card does: a pause keeps what the device holds (with
// snd_pcm_pause, or by writing the unheard frames again first where the device has no pause),
// the position counts only what was heard, a change of rate waits until the first track was
// heard to its end, and the end of the queue is reported only once its last frame was heard.
TEST_F(EngineAlsaTest, DeviceBufferIsNeverLost) {
    struct Case {
        const char* name;
        bool devicePauses;
        std::optional<int> fixedRate;
        std::vector<const Source*> queue;  // the first loaded, the next one preloaded
        bool pauseMidway;
    };
    const Case cases[] = {
        {"pause and resume, device pauses", true, 48000, {&kLong}, true},
        {"pause and resume, device without pause", false, 48000, {&kLong}, true},
        {"rate change", true, std::nullopt, {&k44, &k96}, false},
        {"end of the queue", true, 48000, {&k48}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AlsaDelaySink sink(sinkDir(), c.fixedRate, c.devicePauses, 2);
        AlsaEngine h;
        const auto last = static_cast<std::int64_t>(c.queue.size());
        h.engine->load(track(1, *c.queue[0]), 0, true);
        if (c.queue.size() > 1) h.engine->preload(track(2, *c.queue[1]));
        if (c.pauseMidway) {
            // Paused while the device holds a good part of its buffer.
            ASSERT_TRUE(h.waitFor([&] {
                const auto out = h.engine->output();
                return out && out->framesHeard() > 48000 / 2 &&
                       out->framesPlayed() - out->framesHeard() > 1200;
            }));
            h.engine->pause();
            h.engine->waitIdle();
            std::this_thread::sleep_for(50ms);
            // Paused, the position is what was heard: not what the device still holds.
            const double heardMs =
                static_cast<double>(audibleFrames(sink.played()).size() / 2) * 1000.0 / 48000;
            const auto state = h.eventsOf<ev::State>().back();
            EXPECT_EQ(state.state, PlayerState::paused);
            EXPECT_NEAR(static_cast<double>(state.positionMs), heardMs, 40.0);
            h.engine->play();
        }
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{last}); }));
        h.engine->stop();
        h.engine->waitIdle();
        EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
        std::vector<float> expected;
        for (const Source* source : c.queue) {
            const auto frames = reference(*source);
            expected.insert(expected.end(), frames.begin(), frames.end());
        }
        sameFrames(audibleFrames(sink.played()), expected);
    }
}

// A shared path is described by the format its open PCM negotiated at the device end (a plug that
// hands 16-bit integers on, as dmix or a sound server may, or 32-bit floats): the output stage,
// the reasons and the dither depth all follow it.
TEST_F(EngineAlsaTest, SharedOutputIsDescribedFromTheOpenPcm) {
    struct Case {
        const char* slaveFormat;
        std::string format;
        int ditherBits;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"; format S16_LE",
         "16-bit integer",
         16,
         {"Device format is 16-bit, source is 24-bit",
          "Shared mode: the system can mix other sounds in"}},
        {"", "32-bit float", 24, {"Shared mode: the system can mix other sounds in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        AlsaSink sink(sinkDir(), std::nullopt,
                      std::string("{ type plug; slave { pcm \"capture\"; rate 48000") +
                          c.slaveFormat + " } }");
        AlsaEngine h;
        h.engine->load(track(1, k48), 0, true);
        // Read once the track was heard to its end: the output stays until the stop. (At several
        // times real time the track may pass between two ticks, and so never be reported
        // "playing".)
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); })) << h.stateTrail();
        const auto out = h.engine->output();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->eq().ditherBits(), c.ditherBits);
        EXPECT_EQ(OutputRoute::of(out->device()).physicalFormat, c.format);
        h.engine->stop();
        h.engine->waitIdle();
        const SignalPath path = h.eventsOf<ev::SignalPathChanged>().back().path;
        EXPECT_EQ(path.nodes[3].detail, "48000 Hz \u00b7 " + c.format);
        EXPECT_EQ(path.reasons, c.reasons);
    }
}

// A default that cannot open: one error, the zone stops on the track (no end, no next), and no
// signal path claims bit-perfect sound.
TEST_F(EngineAlsaTest, OutputThatCannotOpenStopsOnTheTrack) {
    AlsaSink sink(sinkDir(), std::nullopt, "{ type plug; slave.pcm \"nowhere\" }");
    AlsaEngine h;
    h.engine->load(track(1, k44), 0, true);
    h.engine->preload(track(2, k48));
    ASSERT_TRUE(h.waitFor([&] { return !h.eventsOf<ev::Error>().empty(); }));
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }));
    std::this_thread::sleep_for(300ms);  // a few ticks: nothing more happens
    const auto errors = h.eventsOf<ev::Error>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].trackId, 1);
    EXPECT_EQ(h.eventsOf<ev::State>().back(), (ev::State{PlayerState::stopped, 1, 0}));
    EXPECT_TRUE(h.eventsOf<ev::TrackEnded>().empty());
    EXPECT_TRUE(h.eventsOf<ev::TrackStarted>().empty());
    for (const auto& changed : h.eventsOf<ev::SignalPathChanged>())
        EXPECT_FALSE(changed.path.bitPerfect);
}

// The capture's reader goes away mid-track, as a sound server that dies: the stream's writes fail
// beyond recovery, and the engine reports it in words and stops the zone on the track instead of
// "playing" on.
TEST_F(EngineAlsaTest, OutputThatStopsTakingAudioStopsTheZone) {
    AlsaSink sink(sinkDir(), 48000, std::nullopt, 1);
    AlsaEngine h;
    h.engine->load(track(1, kLong), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::playing; })) << h.stateTrail();
    sink.hangUp();
    ASSERT_TRUE(h.waitFor([&] { return !h.eventsOf<ev::Error>().empty(); })) << h.stateTrail();
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; })) << h.stateTrail();
    EXPECT_EQ(h.eventsOf<ev::Error>(),
              (std::vector<ev::Error>{
                  {1, "Output device System Default stopped taking audio (Input/output error)"}}));
    EXPECT_EQ(h.engine->output(), nullptr);
    EXPECT_TRUE(h.eventsOf<ev::TrackEnded>().empty());
    EXPECT_EQ(h.eventsOf<ev::State>().back().trackId, 1);
}

// The stall time of the tests below: short, but far beyond a period of the device.
constexpr auto kStall = 1s;

// The folders under /proc/self/task of this process's threads named `name`.
std::vector<fs::path> threadsNamed(std::string_view name) {
    std::vector<fs::path> found;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string seen;
        std::getline(comm, seen);
        if (seen == name) found.push_back(task.path());
    }
    return found;
}

// The CPU time of the engine's output thread so far, in seconds; none without one.
std::optional<double> outputThreadCpu() {
    for (const auto& task : threadsNamed("quillet.output")) {
        std::ifstream stat(task / "stat");
        std::string line;
        std::getline(stat, line);
        // After the name in parentheses: state, then 10 fields before utime and stime.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 11; ++i)
            fields >> field;
        double user = 0;
        double system = 0;
        fields >> user >> system;
        return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return std::nullopt;
}

// Once a device that hung answers again, the calls left waiting for it return; until then a new
// open of it fails at once.
void awaitCallsLeftBehind(AlsaEngine& h) {
    ASSERT_TRUE(h.waitFor([] { return threadsNamed("quillet.device").empty(); }, 30s));
}

// Play pressed again and again while the device hangs, once the zone stopped on it: each press
// fails with the error of an open that was not answered, and after the first (whose open may still
// try the device) no press leaves one more call behind waiting for it (each would hold a thread,
// and a connection to a sound server). Once the device answers again and those calls have
// returned, play plays.
void playAgainAndAgainWhileHung(AlsaEngine& h, const std::function<void()>& resume) {
    std::size_t afterFirst = 0;
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        const std::size_t errors = h.eventsOf<ev::Error>().size();
        h.engine->play();
        ASSERT_TRUE(h.waitFor([&] { return h.eventsOf<ev::Error>().size() > errors; }, 30s))
            << h.stateTrail();
        EXPECT_EQ(h.eventsOf<ev::Error>().back().message,
                  "Output device System Default did not answer");
        ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }))
            << h.stateTrail();
        if (press == 0) afterFirst = threadsNamed("quillet.device").size();
    }
    EXPECT_LE(threadsNamed("quillet.device").size(), afterFirst)
        << "helpers left waiting on the device";
    resume();
    awaitCallsLeftBehind(h);
    const std::size_t errors = h.eventsOf<ev::Error>().size();
    h.engine->play();
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 30s)) << h.stateTrail();
    EXPECT_EQ(h.eventsOf<ev::Error>().size(), errors) << h.stateTrail();
}

// The device hangs mid-track, as a stopped sound server: its buffer stays full, writes take nothing
// and every wait for room times out, no call fails, System Default always reads as alive, and a
// drop, pause or close does not return. Once the output has asked for nothing for the stall time
// while the track plays, or a pause waited for the device longer than a call may, the engine
// reports the output's failure and stops while the device still hangs: one error, the zone
// stopped on the track at the position it reached (no end), the device let go. Once the device
// runs again, play opens it anew and the track plays from there to its end.
TEST_F(EngineAlsaTest, OutputThatHangsStopsTheZoneAndPlaysAgainOnceBack) {
    struct Case {
        const char* name;
        bool pauseWhileHung;
    };
    for (const Case c : {Case{"playing", false}, Case{"paused during the hang", true}}) {
        SCOPED_TRACE(c.name);
        testing::AlsaDelaySink sink(sinkDir(), 48000, true, 1);
        AlsaEngine h({}, kStall, {.open = 2s, .call = 500ms});
        h.beforeEnd = [&sink] { sink.thaw(); };
        h.engine->load(track(1, kLong), 0, true);
        ASSERT_TRUE(h.waitFor([&] {
            const auto out = h.engine->output();
            return h.lastState() == PlayerState::playing && out && out->framesHeard() > 48000 / 2;
        })) << h.stateTrail();
        sink.freeze();
        const double heardMs =
            static_cast<double>(audibleFrames(sink.played()).size() / 2) * 1000.0 / 48000;
        if (c.pauseWhileHung) h.engine->pause();
        ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }, 10s))
            << h.stateTrail();
        std::this_thread::sleep_for(200ms);  // a few ticks: nothing more happens
        EXPECT_EQ(
            h.eventsOf<ev::Error>(),
            (std::vector<ev::Error>{{1, "Output device System Default stopped taking audio"}}));
        const ev::State stopped = h.eventsOf<ev::State>().back();
        EXPECT_EQ(stopped.state, PlayerState::stopped);
        EXPECT_EQ(stopped.trackId, 1);
        EXPECT_NEAR(static_cast<double>(stopped.positionMs), heardMs, 150.0)
            << "stopped where it was heard to";
        EXPECT_EQ(h.engine->output(), nullptr);
        EXPECT_TRUE(h.eventsOf<ev::TrackEnded>().empty());

        sink.thaw();
        awaitCallsLeftBehind(h);
        h.engine->play();
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 20s)) << h.stateTrail();
        EXPECT_EQ(h.eventsOf<ev::Error>().size(), 1u);
    }
}

// A device whose writes take nothing without a word (snd_pcm_writei returns 0: here one that did
// not start, so its full buffer stays prepared) is waited for as one that says it has no room: the
// output thread sleeps instead of spinning on a core (at real-time priority where granted) until
// the stall check gives up on it.
TEST_F(EngineAlsaTest, WritesThatTakeNothingAreWaitedFor) {
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 1);
    sink.failStarts(true);
    AlsaEngine h({}, 30s);
    h.engine->load(track(1, kLong), 0, true);
    ASSERT_TRUE(h.waitFor([] { return outputThreadCpu().has_value(); }, 10s)) << h.stateTrail();
    std::this_thread::sleep_for(300ms);  // the device's buffer is full by now
    const auto before = outputThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto after = outputThreadCpu();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(before && after) << h.stateTrail();
    EXPECT_LT(*after - *before, 0.25 * wall)
        << "CPU seconds of the output thread in " << wall << " s";
    EXPECT_NE(h.lastState(), PlayerState::playing) << h.stateTrail();
    h.engine->stop();
    h.engine->waitIdle();
}

// The quit while the device hangs, mid-track or in the open of a play: with the waits shortened
// (as the app does on quit) the engine ends without waiting for the device, although its calls
// may otherwise wait much longer.
TEST_F(EngineAlsaTest, EngineEndsWhileTheDeviceHangs) {
    struct Case {
        const char* name;
        bool freezeBeforeLoad;
    };
    for (const Case c : {Case{"mid-track", false}, Case{"in the open", true}}) {
        SCOPED_TRACE(c.name);
        testing::AlsaDelaySink sink(sinkDir(), 48000, true, 1);
        auto h = std::make_unique<AlsaEngine>(OutputSettings{}, 60s,
                                              DeviceCalls::Limits{.open = 60s, .call = 60s});
        h->beforeEnd = [&sink] { sink.thaw(); };
        if (c.freezeBeforeLoad) {
            // Its rates are read first, while it still answers.
            ASSERT_TRUE(AudioDevice::defaultOutput(h->audio)->nominalSampleRate() > 0);
            sink.freeze();
        }
        h->engine->load(track(1, kLong), 0, true);
        if (c.freezeBeforeLoad) {
            std::this_thread::sleep_for(300ms);  // the feeder waits in the open by now
        } else {
            ASSERT_TRUE(h->waitFor([&] { return h->lastState() == PlayerState::playing; }))
                << h->stateTrail();
            sink.freeze();
        }
        h->audio.shortenDeviceWaits(200ms);
        auto ended = std::async(std::launch::async, [&h] { h->engine.reset(); });
        const bool inTime = ended.wait_for(20s) == std::future_status::ready;
        sink.thaw();  // lets a test that failed go on
        EXPECT_TRUE(inTime) << "the engine waited for the device";
        ended.wait();
    }
}

// While a play waits in the open of a device that hangs (a sound server that was stopped), the
// device list, the default output and its rate are read at once: no lock held across the open
// stands in their way. The open gives up after its limit with an error, the zone stops on the
// track, and once the device runs again play plays it.
TEST_F(EngineAlsaTest, OpenThatHangsHoldsNoQueryAndFails) {
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 2);
    AlsaEngine h({}, kStall, {.open = 4s, .call = 500ms});
    h.beforeEnd = [&sink] { sink.thaw(); };
    ASSERT_EQ(AudioDevice::defaultOutput(h.audio)->nominalSampleRate(), 48000);
    sink.freeze();
    h.engine->load(track(1, k48), 0, true);
    std::this_thread::sleep_for(300ms);  // the feeder waits in the open by now
    auto queried = std::async(std::launch::async, [&h] {
        const auto devices = h.audio.devices();
        const auto fallback = AudioDevice::defaultOutput(h.audio);
        return fallback ? fallback->nominalSampleRate() : -1.0;
    });
    const bool answered = queried.wait_for(3s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a query waited for the open";
    EXPECT_TRUE(h.eventsOf<ev::Error>().empty()) << "the open is still waiting";
    ASSERT_TRUE(h.waitFor([&] { return !h.eventsOf<ev::Error>().empty(); }, 20s)) << h.stateTrail();
    if (!answered) sink.thaw();
    EXPECT_EQ(queried.get(), 48000);
    EXPECT_EQ(h.eventsOf<ev::Error>(),
              (std::vector<ev::Error>{{1, "Output device System Default did not answer"}}));
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; })) << h.stateTrail();
    EXPECT_EQ(h.eventsOf<ev::State>().back().trackId, 1);

    sink.thaw();
    awaitCallsLeftBehind(h);
    h.engine->play();
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 20s)) << h.stateTrail();
}

TEST_F(EngineAlsaTest, PlayWhileTheDeviceHangsLeavesNoOpenBehind) {
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 1);
    AlsaEngine h({}, kStall, {.open = 2s, .call = 500ms});
    h.beforeEnd = [&sink] { sink.thaw(); };
    h.engine->load(track(1, k48), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::playing; })) << h.stateTrail();
    sink.freeze();
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }, 10s))
        << h.stateTrail();
    playAgainAndAgainWhileHung(h, [&sink] { sink.thaw(); });
}

// An output stands, asking for nothing, while the zone is paused: paused for longer than the stall
// time, the track then plays on to its end without an error.
TEST_F(EngineAlsaTest, OutputThatStandsWhilePausedIsNoFailure) {
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 2);
    AlsaEngine h({}, kStall);
    h.engine->load(track(1, kLong), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::playing; })) << h.stateTrail();
    h.engine->pause();
    std::this_thread::sleep_for(kStall + 300ms);
    ASSERT_TRUE(h.eventsOf<ev::Error>().empty()) << h.eventsOf<ev::Error>().front().message;
    ASSERT_EQ(h.lastState(), PlayerState::paused) << h.stateTrail();
    ASSERT_FALSE(h.saw(ev::TrackEnded{1})) << "paused inside the track";
    h.engine->play();
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); })) << h.stateTrail();
    EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
    h.engine->stop();
    h.engine->waitIdle();
}

// A download that stalls mid-track leaves the ring dry, and the output plays silence: it still
// takes audio, so the engine waits for the data instead of failing the output.
TEST_F(EngineAlsaTest, DownloadThatStallsIsNoOutputFailure) {
    const auto bytes = formats::testing::read_file(path(kLong));
    testing::FakeHttpServer server([&](const testing::FakeRequest& request, int) {
        auto reply = testing::ranged_reply(request, bytes);
        reply.cut_after = bytes.size() / 3;
        reply.stall = true;
        return reply;
    });
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 2);
    AlsaEngine h({}, kStall);
    PlayableTrack streamed = track(1, kLong);
    streamed.url = server.url();
    h.engine->load(streamed, 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::playing; })) << h.stateTrail();
    // What arrived is heard, then the output plays silence for longer than the stall time.
    ASSERT_TRUE(h.waitFor([&] {
        const auto out = h.engine->output();
        return out && out->framesHeard() > 48000 * 3 / 4 && out->ring().available() == 0;
    }));
    std::this_thread::sleep_for(kStall + 300ms);
    EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
    EXPECT_NE(h.lastState(), PlayerState::stopped) << h.stateTrail();
    h.engine->stop();
    h.engine->waitIdle();
}

// A device that hangs once the queue has ended stops nothing that plays: the zone stays stopped,
// without an error.
TEST_F(EngineAlsaTest, OutputThatHangsAfterTheEndIsNoFailure) {
    testing::AlsaDelaySink sink(sinkDir(), 48000, true, 4);
    AlsaEngine h({}, kStall);
    h.engine->load(track(1, k48), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); })) << h.stateTrail();
    sink.freeze();
    std::this_thread::sleep_for(kStall + 300ms);
    EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
    EXPECT_EQ(h.lastState(), PlayerState::stopped);
    EXPECT_NE(h.engine->output(), nullptr);
    sink.thaw();
    h.engine->stop();
    h.engine->waitIdle();
}

// Through a real sound server: a private PulseAudio daemon with a null sink behind ALSA's `pulse`
// plugin as the default device, stopped (SIGSTOP) as a sound server that hangs: then the plugin's
// writes take nothing, and its drop, pause, open and close wait for the server. Whatever the user
// does meanwhile (nothing, pause, play with the server already stopped, quit), the zone stops
// with an error while the server still hangs, at the position it reached, and once the server
// runs again play plays the track to its end.
class EnginePulseTest : public EngineAlsaTest {
  protected:
    // The server may take a second or two to start taking audio from a new stream (its null sink
    // starts at a long latency): no stall before that.
    static constexpr auto kServerStall = 3s;

    void SetUp() override {
        pulse = std::make_unique<testing::PulseAudioSink>(sinkDir());
        ASSERT_EQ(pulse->failure(), "");
    }
    // Resumed first: a failed test leaves no helper waiting on a stopped server.
    void TearDown() override {
        if (pulse) pulse->resume();
    }

    std::unique_ptr<testing::PulseAudioSink> pulse;
};

TEST_F(EnginePulseTest, ServerThatHangsStopsTheZoneAndPlaysAgainOnceBack) {
    enum class Act { nothing, pause, playWhileHung };
    struct Case {
        const char* name;
        Act act;
    };
    const Case cases[] = {
        {"hung mid-track", Act::nothing},
        {"paused while hung", Act::pause},
        {"played while hung", Act::playWhileHung},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaEngine h({}, kServerStall, {.open = 2s, .call = 500ms});
        h.beforeEnd = [this] { pulse->resume(); };
        // The path's rates are read while the server answers.
        ASSERT_FALSE(AudioDevice::defaultOutput(h.audio)->availableSampleRates().empty());
        std::int64_t reachedMs = 0;
        if (c.act == Act::playWhileHung) {
            pulse->hang();
            h.engine->load(track(1, k48), 0, true);
            std::this_thread::sleep_for(300ms);  // the feeder waits in the open by now
            auto queried = std::async(std::launch::async, [&h] {
                return AudioDevice::defaultOutput(h.audio).has_value() &&
                       !h.audio.devices().empty();
            });
            EXPECT_EQ(queried.wait_for(1500ms), std::future_status::ready)
                << "a query waited for the open";
            queried.wait();
        } else {
            h.engine->load(track(1, kLong), 0, true);
            ASSERT_TRUE(h.waitFor([&] {
                const auto out = h.engine->output();
                return h.lastState() == PlayerState::playing && out &&
                       out->framesHeard() > 48000 / 2;
            })) << h.stateTrail();
            pulse->hang();
            reachedMs = h.eventsOf<ev::State>().back().positionMs;
            if (c.act == Act::pause) h.engine->pause();
        }
        if (c.act == Act::pause) {
            // The plugin pauses without its server: the zone stays paused, there. (A device that
            // does not answer the pause stops the zone with an error instead.)
            ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::paused; }, 10s))
                << h.stateTrail();
            std::this_thread::sleep_for(kServerStall + 500ms);
            EXPECT_TRUE(h.eventsOf<ev::Error>().empty()) << h.stateTrail();
            EXPECT_EQ(h.lastState(), PlayerState::paused) << h.stateTrail();
        } else {
            ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }, 10s))
                << h.stateTrail();
            EXPECT_EQ(h.eventsOf<ev::Error>(),
                      (std::vector<ev::Error>{
                          {1, c.act == Act::playWhileHung
                                  ? "Output device System Default did not answer"
                                  : "Output device System Default stopped taking audio"}}));
        }
        const ev::State held = h.eventsOf<ev::State>().back();
        EXPECT_EQ(held.trackId, 1);
        EXPECT_GE(held.positionMs, reachedMs) << "held where it was";
        EXPECT_LT(held.positionMs, reachedMs + 1000) << "held where it was";

        const std::size_t errors = h.eventsOf<ev::Error>().size();
        pulse->resume();
        awaitCallsLeftBehind(h);
        h.engine->play();
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 30s)) << h.stateTrail();
        EXPECT_EQ(h.eventsOf<ev::Error>().size(), errors) << h.stateTrail();
    }
}

TEST_F(EnginePulseTest, PlayWhileTheServerHangsLeavesNoOpenBehind) {
    AlsaEngine h({}, kServerStall, {.open = 2s, .call = 500ms});
    h.beforeEnd = [this] { pulse->resume(); };
    h.engine->load(track(1, k48), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::playing; })) << h.stateTrail();
    pulse->hang();
    ASSERT_TRUE(h.waitFor([&] { return h.lastState() == PlayerState::stopped; }, 10s))
        << h.stateTrail();
    playAgainAndAgainWhileHung(h, [this] { pulse->resume(); });
}

// The quit while the server hangs: with the waits shortened as the app does on quit, the engine
// ends without waiting for the server.
TEST_F(EnginePulseTest, EngineEndsWhileTheServerHangs) {
    auto h = std::make_unique<AlsaEngine>(OutputSettings{}, 60s,
                                          DeviceCalls::Limits{.open = 60s, .call = 60s});
    h->beforeEnd = [this] { pulse->resume(); };
    h->engine->load(track(1, kLong), 0, true);
    ASSERT_TRUE(h->waitFor([&] { return h->lastState() == PlayerState::playing; }))
        << h->stateTrail();
    pulse->hang();
    h->audio.shortenDeviceWaits(200ms);
    auto ended = std::async(std::launch::async, [&h] { h->engine.reset(); });
    const bool inTime = ended.wait_for(20s) == std::future_status::ready;
    pulse->resume();
    EXPECT_TRUE(inTime) << "the engine waited for the server";
    ended.wait();
}

}  // namespace
}  // namespace quillet::playback
