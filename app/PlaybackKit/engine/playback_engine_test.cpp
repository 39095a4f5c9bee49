// The engine on a fake audio system and a manual clock, playing real files made with sox, flac
// and ffmpeg: what the device played is compared with the reference decoders' samples.
#include "app/PlaybackKit/engine/playback_engine.hpp"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
namespace ev = player_events;
using formats::testing::quote;
using formats::testing::run;
using testing::EngineHarness;
using testing::fileTrack;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QtApplication);

struct Source {
    std::string file;
    std::string codec;
    testing::Tone tone;
};

const Source kA{"a.flac", "flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 2}};
const Source kB{"b.flac", "flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 1.5}};
const Source kWav{"c.wav", "wav", {.rate = 44100, .bits = 24, .channels = 2, .seconds = 2}};
const Source kAlac{"d.m4a", "alac", {.rate = 48000, .bits = 24, .channels = 2, .seconds = 2}};
const Source kHigh{"e.flac", "flac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 1}};

class PlaybackEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        for (const Source& source : {kA, kB, kWav, kAlac, kHigh})
            make(source);
    }
    static void TearDownTestSuite() { delete dir; }

    static void make(const Source& source) {
        const fs::path wav = *dir / (source.file + ".src.wav");
        testing::make_source_wav(wav, source.tone);
        const std::string out = quote(path(source));
        if (source.codec == "flac")
            run("flac -s -f -o " + out + " " + quote(wav.string()));
        else if (source.codec == "alac")
            run("ffmpeg -v error -y -i " + quote(wav.string()) + " -c:a alac " + out);
        else
            run("sox " + quote(wav.string()) + " " + out);
    }
    static std::string path(const Source& source) { return (*dir / source.file).string(); }
    static PlayableTrack track(std::int64_t id, const Source& source) {
        return fileTrack(id, path(source), source.codec, source.tone.rate, source.tone.bits, 2,
                         static_cast<std::int64_t>(source.tone.seconds * 1000));
    }
    static std::vector<float> reference(const Source& source) {
        return testing::referenceFloats(path(source), source.tone.bits);
    }

    // Loads the track and steps until it is reported playing.
    static bool startPlaying(EngineHarness& h, const PlayableTrack& t) {
        h.engine->load(t, 0, true);
        return h.runUntil([&] {
            const auto s = h.eventsOf<ev::State>();
            return !s.empty() && s.back().state == PlayerState::playing;
        });
    }

    static inline formats::testing::TempDir* dir = nullptr;
};

TEST_F(PlaybackEngineTest, PlaysAFileSampleForSampleThenEnds) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, true);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), reference(kA)), "");
    EXPECT_EQ(h.engine->underrunFrames(), 0);

    const auto states = h.eventsOf<ev::State>();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), (ev::State{PlayerState::buffering, 1, 0}));
    EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                            [](const auto& s) { return s.state == PlayerState::playing; }));
    EXPECT_EQ(states.back().state, PlayerState::stopped);
    // A track of 2 s asks for its successor on the first tick.
    EXPECT_TRUE(h.saw(ev::NeedNext{1}));
}

TEST_F(PlaybackEngineTest, PreloadedTrackFollowsWithoutAGap) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, true);
    h.engine->preload(track(2, kB));
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{2}); }));

    auto expected = reference(kA);
    const auto b = reference(kB);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), expected), "");
    EXPECT_EQ(h.engine->underrunFrames(), 0);
    EXPECT_TRUE(h.saw(ev::TrackStarted{2}));
    EXPECT_FALSE(h.saw(ev::TrackEnded{1}));
    EXPECT_EQ(h.eventsOf<ev::TrackStarted>().size(), 1u);
}

// A change of rate between two tracks waits until the first was heard, then switches the device.
TEST_F(PlaybackEngineTest, RateChangeDrainsTheFirstTrackThenSwitches) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, true);
    h.engine->preload(track(2, kHigh));
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{2}); }));
    EXPECT_EQ(h.audio.streamFormat(h.deviceIds[0])->sampleRate, 96000.0);
    // The first track whole, then (after the restart's silence) the second.
    const auto captured = h.capturedFloats();
    const auto a = reference(kA);
    const auto start = static_cast<std::size_t>(
        std::find_if(captured.begin(), captured.end(), [](float s) { return s != 0; }) -
        captured.begin());
    ASSERT_GE(captured.size(), start + a.size());
    EXPECT_TRUE(
        std::equal(a.begin(), a.end(), captured.begin() + static_cast<std::ptrdiff_t>(start)));
    const std::vector<float> rest(captured.begin() + static_cast<std::ptrdiff_t>(start + a.size()),
                                  captured.end());
    EXPECT_EQ(testing::compareCapture(rest, reference(kHigh)), "");
    EXPECT_TRUE(h.saw(ev::TrackStarted{2}));
}

struct SeekCase {
    const Source* source;
    std::int64_t startMs;
};

class EngineSeek : public PlaybackEngineTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(EngineSeek, StartsAtTheExactFrame) {
    const auto& [source, startMs] = GetParam();
    EngineHarness h;
    h.engine->load(track(1, *source), startMs, true);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    const auto all = reference(*source);
    const auto first = static_cast<std::size_t>(startMs * source->tone.rate / 1000) * 2;
    const std::vector<float> expected(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), expected), "");
    // The position counts from the target.
    const auto states = h.eventsOf<ev::State>();
    EXPECT_EQ(states.front().positionMs, startMs);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineSeek,
                         ::testing::Values(SeekCase{&kA, 1000}, SeekCase{&kWav, 700},
                                           SeekCase{&kAlac, 1250}));

TEST_F(PlaybackEngineTest, SeekWhilePausedStaysPausedAndSilent) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, false);
    h.engine->waitIdle();
    EXPECT_EQ(h.eventsOf<ev::State>().front(), (ev::State{PlayerState::paused, 1, 0}));
    h.engine->seek(500);
    for (int i = 0; i < 20; ++i)
        h.step();
    EXPECT_EQ(h.eventsOf<ev::State>().back().state, PlayerState::paused);
    EXPECT_EQ(h.eventsOf<ev::State>().back().positionMs, 500);
    const auto words = h.capturedWords();
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](auto w) { return w == 0; }));

    h.engine->play();
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    const auto all = reference(kA);
    const std::vector<float> expected(all.begin() + 22050 * 2, all.end());
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), expected), "");
}

TEST_F(PlaybackEngineTest, FailuresReportTheirTexts) {
    {
        EngineHarness h;
        h.engine->load(track(7, {"missing.flac", "flac", kA.tone}), 0, true);
        ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{7}); }, 500));
        const auto errors = h.eventsOf<ev::Error>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].trackId, 7);
        EXPECT_EQ(errors[0].message, "HTTP 404");
    }
    {
        // Without an output nothing can be heard: the zone stops on the track instead of ending
        // it (which would run the queue through), even with a successor preloaded.
        EngineHarness h(std::vector<testing::FakeDevice>{});
        h.engine->load(track(8, kA), 0, true);
        h.engine->preload(track(2, kB));
        ASSERT_TRUE(h.runUntil([&] { return !h.eventsOf<ev::Error>().empty(); }, 500));
        for (int i = 0; i < 10; ++i)
            h.step();
        const auto errors = h.eventsOf<ev::Error>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].trackId, 8);
        EXPECT_EQ(errors[0].message, "no output device");
        EXPECT_EQ(h.eventsOf<ev::State>().back(), (ev::State{PlayerState::stopped, 8, 0}));
        EXPECT_TRUE(h.eventsOf<ev::TrackEnded>().empty());
        EXPECT_TRUE(h.eventsOf<ev::TrackStarted>().empty());
        EXPECT_TRUE(h.eventsOf<ev::NeedNext>().empty());
    }
    {
        const fs::path bad = *dir / "not-audio.flac";
        run("head -c 300000 /dev/urandom > " + quote(bad.string()));
        EngineHarness h;
        h.engine->load(fileTrack(9, bad.string(), "flac", 44100, 16, 2, 2000), 0, true);
        ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{9}); }, 500));
        const auto errors = h.eventsOf<ev::Error>();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].trackId, 9);
        EXPECT_EQ(errors[0].message, "libFLAC parse failed: not a FLAC stream");
    }
}

// A track that fails before anything of it was written must not hold the player in "buffering"
// just because an earlier track left an output behind.
TEST_F(PlaybackEngineTest, FailedTrackWithAnOutputEndsAtTheNextTick) {
    EngineHarness h;
    ASSERT_TRUE(startPlaying(h, track(1, kA)));
    ASSERT_NE(h.engine->output(), nullptr);
    h.engine->load(track(2, {"missing.flac", "flac", kA.tone}), 0, true);
    ASSERT_TRUE(h.waitFor([&] { return !h.eventsOf<ev::Error>().empty(); }));
    h.step();
    h.step();
    EXPECT_TRUE(h.saw(ev::TrackEnded{2}));
    EXPECT_EQ(h.eventsOf<ev::State>().back().state, PlayerState::stopped);
}

// A preloaded track that fails before any of it was written: the playing track still ends at its
// end (so the queue moves on), and the failure is reported.
TEST_F(PlaybackEngineTest, FailedPreloadLetsThePlayingTrackEnd) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, true);
    h.engine->preload(track(2, {"missing.flac", "flac", kA.tone}));
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    EXPECT_EQ(h.eventsOf<ev::Error>(), (std::vector<ev::Error>{{2, "HTTP 404"}}));
    EXPECT_FALSE(h.saw(ev::TrackStarted{2}));
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), reference(kA)), "");
}

// On a device that cannot run the source's rate: the path reported with the first "playing"
// state already names the open output, and an equaliser change keeps the resampler's dither.
TEST_F(PlaybackEngineTest, ResampledOutputKeepsItsPathAndDither) {
    testing::FakeDevice fixed = testing::usbConverter();
    fixed.rates = {{48000, 48000}};
    EngineHarness h({fixed});
    ASSERT_TRUE(startPlaying(h, track(1, kA)));
    std::optional<SignalPath> before;
    for (const auto& event : h.events()) {
        if (const auto* changed = std::get_if<ev::SignalPathChanged>(&event))
            before = changed->path;
        const auto* state = std::get_if<ev::State>(&event);
        if (state && state->state == PlayerState::playing) break;
    }
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->reasons.front(),
              "Resampled to 48000 Hz with libsoxr VHQ (the device cannot run 44100 Hz)");
    EXPECT_TRUE(h.engine->output()->processing());

    OutputSettings eq;
    eq.eq = EQSettings::make(true, 2, 0, 0);
    h.engine->update(eq);
    h.engine->waitIdle();
    EXPECT_TRUE(h.engine->output()->processing()) << "still resampled: still dithered";
}

TEST_F(PlaybackEngineTest, LostDeviceReportsAndStops) {
    EngineHarness h;
    ASSERT_TRUE(startPlaying(h, track(1, kA)));
    h.audio.unplug(h.deviceIds[0]);
    for (int i = 0; i < 30 && h.eventsOf<ev::Error>().empty(); ++i) {
        h.clock.advance(std::chrono::milliseconds(50));
        h.engine->tick();
        h.engine->waitIdle();
    }
    EXPECT_EQ(h.eventsOf<ev::Error>(),
              (std::vector<ev::Error>{{1, "Output device USB DAC was disconnected"}}));
    EXPECT_EQ(h.eventsOf<ev::State>().back().state, PlayerState::stopped);
    EXPECT_EQ(h.engine->output(), nullptr);
}

// An output that stops taking audio after it opened (its sound server went away), or that does
// not start again on a resume, is seen like a lost device: one error that says what happened in
// words, the zone stops at once on the track at the position it reached, and the output is
// released, instead of "playing" on a frozen position. Play then opens the device anew and plays
// on from there.
TEST_F(PlaybackEngineTest, OutputThatDiesWhilePlayingReportsAndStops) {
    struct Case {
        const char* name;
        std::function<void(testing::FakeDevice&)> script;
        bool pauseFirst;
        std::string message;
    };
    const Case cases[] = {
        {"writes fail after half a second",
         [](testing::FakeDevice& d) { d.failAfterFrames = 22050; }, false,
         "Output device USB DAC stopped taking audio (Input/output error)"},
        {"resume fails",
         [](testing::FakeDevice& d) {
             d.resumeFailure = {-77, "start"};
         },
         true, "Output device USB DAC stopped taking audio (File descriptor in bad state)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        ASSERT_TRUE(startPlaying(h, track(1, kA)));
        if (c.pauseFirst) {
            h.engine->pause();
            h.engine->waitIdle();
        }
        h.audio.edit(h.deviceIds[0], c.script);
        if (c.pauseFirst) h.engine->play();
        ASSERT_TRUE(h.runUntil([&] { return !h.eventsOf<ev::Error>().empty(); }, 200));
        for (int i = 0; i < 3; ++i)
            h.step();
        EXPECT_EQ(h.eventsOf<ev::Error>(), (std::vector<ev::Error>{{1, c.message}}));
        EXPECT_EQ(h.eventsOf<ev::State>().back().state, PlayerState::stopped);
        EXPECT_EQ(h.engine->output(), nullptr) << "released";
        EXPECT_TRUE(h.eventsOf<ev::TrackEnded>().empty());
        // Nothing claims to play after the failure.
        const auto events = h.events();
        const auto error = std::find_if(events.begin(), events.end(), [](const auto& e) {
            return std::holds_alternative<ev::Error>(e);
        });
        for (auto it = error; it != events.end(); ++it) {
            const auto* state = std::get_if<ev::State>(&*it);
            EXPECT_FALSE(state && state->state == PlayerState::playing);
        }
        const ev::State stopped = h.eventsOf<ev::State>().back();
        EXPECT_EQ(stopped.trackId, 1);
        EXPECT_GT(stopped.positionMs, 0) << "the position reached is kept";

        h.audio.edit(h.deviceIds[0], [](testing::FakeDevice& d) {
            d.failAfterFrames.reset();
            d.resumeFailure.reset();
        });
        h.engine->play();
        ASSERT_TRUE(h.runUntil([&] {
            const auto states = h.eventsOf<ev::State>();
            return states.back().state == PlayerState::playing;
        })) << "play opens the device again";
        EXPECT_GE(h.eventsOf<ev::State>().back().positionMs, stopped.positionMs);
        EXPECT_NE(h.engine->output(), nullptr);
    }
}

// After an exclusive start succeeded once, a restart for the next track that fails at opening or
// starting the stream shows no bit-perfect chain next to its error: the output stage is not
// vouched for, exclusive mode no longer holds, and the reason names the failure.
TEST_F(PlaybackEngineTest, FailedRestartIsNeverBitPerfect) {
    struct Case {
        const char* name;
        std::function<void(testing::FakeDevice&)> script;
        std::string error;
    };
    const Case cases[] = {
        {"open fails",
         [](testing::FakeDevice& d) {
             d.openFailure = {-16, "set device"};
         },
         "ALSA set device failed: Device or resource busy"},
        {"start fails",
         [](testing::FakeDevice& d) {
             d.startFailure = {-5, "start"};
         },
         "ALSA start failed: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        h.engine->load(track(1, kA), 0, true);
        ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
        ASSERT_TRUE(h.eventsOf<ev::SignalPathChanged>().back().path.bitPerfect);

        h.audio.edit(h.deviceIds[0], c.script);
        h.engine->load(track(2, kHigh), 0, true);
        ASSERT_TRUE(h.runUntil([&] { return !h.eventsOf<ev::Error>().empty(); }, 500));
        for (int i = 0; i < 30; ++i)
            h.step();
        EXPECT_EQ(h.eventsOf<ev::Error>(), (std::vector<ev::Error>{{2, c.error}}));
        const SignalPath path = h.eventsOf<ev::SignalPathChanged>().back().path;
        EXPECT_FALSE(path.bitPerfect);
        EXPECT_EQ(path.reasons.front(), "The output could not start: " + c.error);
        ASSERT_EQ(path.nodes.size(), 5u);
        EXPECT_FALSE(path.nodes[3].lossless);
        EXPECT_FALSE(path.nodes[4].lossless) << path.nodes[4].detail;
    }
}

// Loads in quick succession: every run but the last is ended while its feeder works, and none
// of them may write into the output behind the newest one.
TEST_F(PlaybackEngineTest, EndedRunsNeverDriveTheOutput) {
    EngineHarness h;
    ASSERT_TRUE(startPlaying(h, track(1, kA)));
    for (int i = 0; i < 5; ++i)
        h.engine->load(track(10 + i, kA), 0, true);
    h.engine->load(track(2, kB), 0, true);
    h.engine->waitIdle();
    const std::size_t before = h.capturedWords().size();
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{2}); }));
    const auto words = h.capturedFloats();
    const std::vector<float> after(words.begin() + static_cast<std::ptrdiff_t>(before),
                                   words.end());
    EXPECT_EQ(testing::compareCapture(after, reference(kB)), "");
    EXPECT_EQ(h.engine->underrunFrames(), 0);
}

TEST_F(PlaybackEngineTest, PlayAfterTheEndReloadsAndPlayWithNothingReportsPlaying) {
    EngineHarness h;
    h.engine->play();
    h.engine->waitIdle();
    EXPECT_EQ(h.events(), (std::vector<PlayerEvent>{ev::State{PlayerState::playing, {}, 0}}));

    h.engine->load(track(1, kB), 0, true);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    const auto count = h.eventsOf<ev::State>().size();
    h.engine->play();
    h.engine->waitIdle();
    const auto states = h.eventsOf<ev::State>();
    ASSERT_GT(states.size(), count);
    EXPECT_EQ(states[count].state, PlayerState::buffering);
    EXPECT_EQ(states[count].positionMs, 1500);
}

TEST_F(PlaybackEngineTest, ReportsTheSignalPathOfWhatPlays) {
    EngineHarness h;
    h.engine->load(track(1, kA), 0, true);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    const auto paths = h.eventsOf<ev::SignalPathChanged>();
    ASSERT_FALSE(paths.empty());
    const SignalPath& path = paths.back().path;
    EXPECT_TRUE(path.bitPerfect) << toJson(path).dump();
    ASSERT_EQ(path.nodes.size(), 5u);
    EXPECT_EQ(path.nodes[3].detail, "44100 Hz \u00b7 24-bit integer");
    EXPECT_EQ(path.nodes[4].detail, "USB \u00b7 Exclusive \u00b7 Level set on the DAC / amplifier");

    // Shared mode: one reason.
    OutputSettings shared;
    shared.exclusive = false;
    EngineHarness s({testing::usbConverter()}, shared);
    s.engine->load(track(1, kB), 0, true);
    ASSERT_TRUE(s.runUntil([&] { return s.saw(ev::TrackEnded{1}); }));
    const auto last = s.eventsOf<ev::SignalPathChanged>().back().path;
    EXPECT_EQ(last.reasons,
              std::vector<std::string>{"Shared mode: the system can mix other sounds in"});
    EXPECT_FALSE(last.nodes.back().lossless);
}

// Ten minutes of play on the manual clock, counted: the output never runs dry while the feeder
// works. (Mono at 8 kHz keeps the fake device's capture small.)
TEST_F(PlaybackEngineTest, TenMinutesWithoutAnUnderrun) {
    const fs::path file = *dir / "long.flac";
    run("sox -R -n -r 8000 -b 16 -c 1 " + quote(file.string()) + " synth 600 sine 440 vol 0.5");
    testing::FakeDevice device = testing::usbConverter();
    device.rates = {{8000, 8000}};
    device.physicalFormats = testing::integerFormats({16}, {{8000, 8000}});
    EngineHarness h({device});
    h.engine->load(fileTrack(1, file.string(), "flac", 8000, 16, 1, 600000), 0, true);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{1}); }));
    EXPECT_EQ(h.engine->underrunFrames(), 0);
    EXPECT_EQ(h.engine->output()->framesPlayed(), 600 * 8000);
    const auto states = h.eventsOf<ev::State>();
    // One report a second while playing, each later than the one before.
    const auto playing = std::count_if(states.begin(), states.end(), [](const auto& s) {
        return s.state == PlayerState::playing;
    });
    EXPECT_GE(playing, 550);
    EXPECT_GE(states.back().positionMs, 599000);
}

}  // namespace
}  // namespace quillet::playback
