/*
 * Checks the output engine against a fake audio system: what the render hands to the device, what
 * gets counted, and which lifecycle calls are obeyed. The fixture sets up a manual clock, the fake
 * system, one device and an engine on it. A typical test starts a run, writes samples under that
 * run's number, has the device render whole periods, and compares the captured words, the engine's
 * counts and the device's state with exact figures. Counts are in frames while writes are in
 * samples, two to a stereo frame.
 */
#include "app/PlaybackKit/output/output_engine.hpp"

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/eq_settings.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::ManualClock;

// Frames the fake device renders at a time; in stereo that is 1024 samples, the figure behind the
// sample counts in the tests.
constexpr std::size_t kPeriod = 512;

// The rates leave out 88200, which the refused-rate test relies on. The physical format starts as
// float, so a switch to the deepest integer format (24 bits, not 16) shows up as a change.
FakeDevice usbConverter() {
    FakeDevice d;
    d.uid = "hw:CARD=DAC,DEV=0";
    d.name = "USB DAC";
    d.transportType = transport::kUSB;
    d.rates = {{44100, 44100}, {48000, 48000}, {96000, 96000}};
    d.physicalFormats = testing::integerFormats({16, 24}, {{44100, 96000}});
    d.physicalFormat = testing::floatFormat();
    return d;
}

// The same seed gives the same samples on each call, so failures repeat. The shift keeps the upper
// 24 bits with their sign, and scaling by 2^-23 puts them in [-1, 1): -8388608 becomes -1.0. A
// float holds such values exactly, which the bit-for-bit comparisons need.
std::vector<float> noise(std::size_t count, std::uint32_t seed = 1) {
    std::vector<float> samples(count);
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(static_cast<std::int32_t>(seed) >> 8) * 0x1p-23f;  // 24-bit values
    }
    return samples;
}

// Copies the bits of the captured words instead of converting their values, so it fits only a
// stream that plays floats; integer streams are compared as words.
std::vector<float> asFloats(const std::vector<std::uint32_t>& words) {
    std::vector<float> floats(words.size());
    std::memcpy(floats.data(), words.data(), words.size() * sizeof(float));
    return floats;
}

// The order of the members matters: the system is built on the clock, the device is added to the
// system before the engine looks it up, and destruction in reverse order ends the engine while the
// system still exists. A device passed in must keep the uid that the engine is opened with.
class OutputEngineTest : public ::testing::Test {
  protected:
    explicit OutputEngineTest(FakeDevice device = usbConverter())
        : id(system.add(std::move(device))),
          engine(*AudioDevice::withUID(system, "hw:CARD=DAC,DEV=0"), 4.0, 192000.0) {}

    // Returns a snapshot, so a test calls it again after each step to see the change.
    FakeDevice state() { return system.snapshot(id); }

    ManualClock clock;
    FakeAudioSystem system{clock, kPeriod};
    DeviceId id;
    OutputEngine engine;
    // The owner the fake device reports while this process has exclusive access; -1 stands for no
    // owner.
    const int self = static_cast<int>(::getpid());
};

// 4 s × 192000 frames × 2 samples = 1,536,000. The capacity is fixed at construction, before a
// stream exists.
TEST_F(OutputEngineTest, RingHoldsFourSecondsOfStereoAt192k) {
    EXPECT_EQ(engine.ring().capacity(), 1'536'000u);
    EXPECT_FALSE(engine.isRunning());
}

// 300 samples are 150 frames, so the first period carries 1024 - 300 = 724 samples of silence.
// That silence counts as an underrun only while audio is expected: the second period plays 50
// frames and adds 462.
TEST_F(OutputEngineTest, ShortRingPlaysWhatIsThereThenSilence) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    const auto samples = noise(300);
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);

    const auto played = asFloats(system.capture(id));
    ASSERT_EQ(played.size(), kPeriod * 2);
    EXPECT_EQ(std::vector<float>(played.begin(), played.begin() + 300), samples);
    EXPECT_EQ(std::vector<float>(played.begin() + 300, played.end()), std::vector<float>(724, 0));
    EXPECT_EQ(engine.underruns(), 0) << "no audio expected";
    EXPECT_EQ(engine.framesPlayed(), 150);
    EXPECT_EQ(engine.framesRendered(), 512);

    engine.setExpectsAudio(true);
    engine.write(1, samples.data(), 100);
    system.renderPeriods(id, 1);
    EXPECT_EQ(engine.underruns(), 512 - 50);
    EXPECT_EQ(engine.framesPlayed(), 200);

    system.renderPeriods(id, 1);
    EXPECT_EQ(engine.framesPlayed(), 200) << "an empty ring plays nothing";
    EXPECT_EQ(engine.framesRendered(), 1536);
}

// With a prefill, a start holds the output back: silence, nothing taken from the ring, and the
// render says it holds (so that a device that has not started is given nothing), until the ring
// holds the prefill, or all the audio there will be, or the output has waited its limit with some
// audio queued; the music then plays from its first sample. An empty ring holds however long it
// waited. Emptying the ring holds the output again.
TEST_F(OutputEngineTest, PrefillHoldsTheStartUntilEnoughIsQueued) {
    constexpr std::size_t kPrefill = 4410;  // frames: 0.1 s at 44.1 kHz
    // 0.2 s is 8820 frames. After 17 periods 8704 have been rendered, still short of it, so an
    // 18th is held; after that the count is 9216 and the music may start.
    constexpr int kLimitPeriods = 18;       // 0.2 s of periods of 512 frames
    struct Case {
        const char* name;
        std::size_t queued;  // frames written before the start is held back
        bool moreComing;
        int heldPeriods;  // periods of silence before the music
    };
    const Case cases[] = {
        {"the prefill queued", kPrefill, true, 0},
        {"less than the prefill, more to come", kPrefill - 1, true, kLimitPeriods},
        {"all of the audio queued", 1000, false, 0},
        {"nothing queued", 0, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so that its counts start at zero. The render is called
        // directly here because its return value, which tells a hold from plain silence, is part
        // of what is checked.
        OutputEngine out(*AudioDevice::withUID(system, "hw:CARD=DAC,DEV=0"), 4.0, 192000.0);
        out.setPrefill(0.1, 0.2);
        ASSERT_TRUE(out.start(1, 44100, 2, false, false));
        out.setExpectsAudio(true);
        const auto music = noise(c.queued * 2);
        out.write(1, music.data(), music.size());
        // The 1000 frames are far short of the 4410 of the prefill; they play at once only because
        // no more audio is expected.
        if (!c.moreComing) out.setExpectsAudio(false);
        // Filled with ones, so that the zeros found after the first held period must have been
        // written by the render.
        std::vector<float> period(kPeriod * 2, 1.0f);
        for (int i = 0; i < c.heldPeriods; ++i) {
            ASSERT_FALSE(out.render(period.data(), kPeriod)) << "period " << i;
            ASSERT_EQ(period, std::vector<float>(kPeriod * 2, 0.0f));
            ASSERT_EQ(out.ring().available(), music.size());
        }
        // 40 periods are 20480 frames, well past the limit of 8820, yet an empty ring still holds.
        // The silence counts as rendered but not as an underrun, and with no music there is
        // nothing further to compare.
        if (c.queued == 0) {
            EXPECT_EQ(out.framesRendered(), 40 * 512);
            EXPECT_EQ(out.underruns(), 0) << "waiting for the music is no underrun";
            continue;
        }
        EXPECT_TRUE(out.render(period.data(), kPeriod));
        EXPECT_EQ(std::vector<float>(period.begin(), period.begin() + 20),
                  std::vector<float>(music.begin(), music.begin() + 20));
        EXPECT_EQ(out.framesPlayed(), static_cast<std::int64_t>(std::min(c.queued, kPeriod)));
        EXPECT_EQ(out.underruns(), 0);

        // A seek empties the ring: the music from the new place is waited for again.
        ASSERT_TRUE(out.pause(1));
        // The discard has to come between pause and resume, since the ring may be emptied only
        // while the output is paused or stopped.
        ASSERT_TRUE(out.discardBuffered(1));
        ASSERT_TRUE(out.resume(1));
        EXPECT_FALSE(out.render(period.data(), kPeriod));
        out.write(1, music.data(), music.size());
        // The wait starts afresh after a discard: only one period has passed, so the case one
        // frame short of the prefill is held again, although its first wait had already used up
        // the limit. The other two cases play at once.
        EXPECT_EQ(out.render(period.data(), kPeriod), c.heldPeriods == 0);
    }
}

// The frames heard are those rendered less the device's delay, which counts the period in hand
// from before its render starts: read in that order, a period that the output thread renders
// between the two reads is never taken for heard. Here it renders one right after the delay was
// read, as it may while the reading thread waits for a processor.
TEST_F(OutputEngineTest, PeriodRenderedWhileTheDelayIsReadIsNotHeard) {
    constexpr auto kHeld = static_cast<std::int64_t>(4 * kPeriod);  // in the device's buffer
    std::int64_t unheard = kHeld;
    system.edit(id, [&](FakeDevice& device) {
        // Stands in for an output thread that runs between the two reads: it returns the old delay
        // of 2048 frames, then adds a period to the delay and renders that period.
        device.delay = [&] {
            const std::int64_t read = unheard;
            unheard += static_cast<std::int64_t>(kPeriod);
            system.renderPeriods(id, 1);
            return read;
        };
    });
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    const auto music = noise(8 * kPeriod * 2);
    engine.write(1, music.data(), music.size());
    system.renderPeriods(id, 8);
    ASSERT_EQ(engine.framesPlayed(), static_cast<std::int64_t>(8 * kPeriod));
    // 4096 - 2048 = 2048 frames. Had the rendered count been read after the delay, it would
    // include the extra period, and 4608 - 2048 = 2560 would claim 512 frames too many.
    EXPECT_EQ(engine.framesHeard(), static_cast<std::int64_t>(8 * kPeriod) - kHeld);
}

// Each time the ring runs dry while audio is expected is one underrun, handed over with its length
// once the audio comes again or none is expected any more.
TEST_F(OutputEngineTest, UnderrunsAreTakenOneRunOfSilenceAtATime) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    engine.setExpectsAudio(true);
    const auto samples = noise(kPeriod * 2);
    engine.write(1, samples.data(), 300);
    // 150 frames of audio in two periods leave 1024 - 150 = 874 frames of silence. The run is
    // still open at this point, so nothing is handed over yet.
    system.renderPeriods(id, 2);
    EXPECT_EQ(engine.takeUnderruns().count, 0) << "still running dry";
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);
    const auto first = engine.takeUnderruns();
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.frames, 1024 - 150);
    EXPECT_EQ(engine.takeUnderruns().count, 0) << "taken";

    system.renderPeriods(id, 1);  // dry again
    engine.setExpectsAudio(false);
    // It is the render that closes a run of silence, so one more period must be rendered after the
    // flag is cleared. That period's own silence is not counted, and the run stays at 512 frames.
    system.renderPeriods(id, 1);
    const auto second = engine.takeUnderruns();
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.frames, 512);
    // Taking the underruns does not reset this total, which still holds both runs: 874 + 512 =
    // 1386.
    EXPECT_EQ(engine.underruns(), 1024 - 150 + 512);
}

TEST_F(OutputEngineTest, UnityGainWithoutEqualiserIsBitPerfect) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    const auto samples = noise(kPeriod * 2);
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);
    const auto played = system.capture(id);
    // Compares bytes rather than float values, so even a zero that changed its sign would fail.
    EXPECT_EQ(0, std::memcmp(played.data(), samples.data(), samples.size() * sizeof(float)));
}

TEST_F(OutputEngineTest, GainBelowOneScalesAndDithers) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    engine.setGain(0.5f);
    const auto samples = noise(kPeriod * 2);
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);
    const auto played = asFloats(system.capture(id));
    int dithered = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A 24-bit step is 2^-23, so dither and rounding together may move a sample by at most two
        // steps.
        EXPECT_NEAR(played[i], samples[i] * 0.5f, 0x1p-22);
        dithered += played[i] != samples[i] * 0.5f;
    }
    // Without dither each sample would equal the plain product; about half of the 1024 or more
    // must differ from it.
    EXPECT_GT(dithered, 500);
}

// The flag alone switches the dither on: the gain stays at 1 and no equaliser is set, yet the
// samples must no longer match.
TEST_F(OutputEngineTest, ProcessingFlagDithersAtUnityGain) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    engine.setProcessing(true);
    const auto samples = noise(kPeriod * 2);
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);
    EXPECT_NE(asFloats(system.capture(id)), samples);
}

TEST_F(OutputEngineTest, GainIsClampedToUnitRange) {
    engine.setGain(1.5f);
    EXPECT_EQ(engine.gain(), 1.0f);
    engine.setGain(-1.0f);
    EXPECT_EQ(engine.gain(), 0.0f);
}

TEST_F(OutputEngineTest, IntegerModePassesWordsUntouchedAndAppliesGain) {
    ASSERT_TRUE(engine.start(1, 96000, 2, false, true));
    EXPECT_TRUE(engine.integerMode());
    EXPECT_EQ(system.streamFormat(id)->integer32, true);
    std::vector<std::int32_t> words(kPeriod * 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The cast keeps the low 32 bits of each product, which gives words that use the whole
        // range, low bits included. A detour through float, with its 24 bits of precision, would
        // change them and fail the comparison below.
        words[i] = static_cast<std::int32_t>(0x9e3779b9u * (i + 1));
    }
    engine.write(1, words.data(), words.size());
    system.renderPeriods(id, 1);
    const auto played = system.capture(id);
    EXPECT_EQ(0, std::memcmp(played.data(), words.data(), words.size() * 4));

    engine.setGain(0.5f);
    engine.write(1, words.data(), words.size());
    system.renderPeriods(id, 1);
    // The capture still holds the first period, so the halved words begin at index 1024. The
    // tolerance of 257 is the 256 steps of dither plus one for the division, which drops the
    // fraction.
    const auto halved = system.capture(id);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Dither at 24 bits: at most 256 steps of 2^-31.
        EXPECT_NEAR(static_cast<std::int32_t>(halved[words.size() + i]), words[i] / 2, 257);
    }
}

TEST_F(OutputEngineTest, EqualiserAltersTheSamples) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    // The equaliser is given the rate of the stream. The comparison shows only that the samples
    // changed, not by how much.
    engine.eq().set(EQSettings{true, 6, 0, -3}, 44100);
    const auto samples = noise(kPeriod * 2);
    engine.write(1, samples.data(), samples.size());
    system.renderPeriods(id, 1);
    EXPECT_NE(asFloats(system.capture(id)), samples);
}

// The counts of stream starts and stops show that repeated calls do not reach the device. A resume
// with nothing to resume still returns true, since the result tells whether the run owns the
// output, not whether the stream was started.
TEST_F(OutputEngineTest, PauseStopsTheStreamOnceAndResumeOnlyAfterPause) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    EXPECT_TRUE(engine.resume(1));
    EXPECT_EQ(state().streamStarts, 1) << "resume of a running output does nothing";
    engine.pause(1);
    engine.pause(1);
    EXPECT_EQ(state().streamStops, 1);
    EXPECT_TRUE(engine.isPaused());
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(system.isStreaming(id));
    engine.resume(1);
    EXPECT_EQ(state().streamStarts, 2);
    EXPECT_TRUE(system.isStreaming(id));
    engine.stop(1);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.isPaused());
    EXPECT_FALSE(system.isStreaming(id));
}

TEST_F(OutputEngineTest, StartEmptiesTheRingOfThePreviousFormat) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    const auto samples = noise(1000);
    engine.write(1, samples.data(), samples.size());
    // Starts again with no stop in between: the start itself tears down the old stream, and the
    // 1000 samples queued at 44.1 kHz must not play at 48 kHz.
    ASSERT_TRUE(engine.start(1, 48000, 2, false, false));
    EXPECT_EQ(engine.ring().available(), 0u);
    EXPECT_EQ(engine.sampleRate(), 48000);
    EXPECT_EQ(state().nominalRate, 48000);
}

TEST_F(OutputEngineTest, ExclusiveStartTakesTheDeviceAndItsDeepestIntegerFormat) {
    ASSERT_TRUE(engine.start(1, 96000, 2, true, false));
    EXPECT_EQ(state().exclusiveOwner, self);
    EXPECT_EQ(state().nominalRate, 96000);
    EXPECT_EQ(state().physicalFormat, testing::integerFormat(24, 96000));
    engine.stop(1);
    EXPECT_EQ(state().exclusiveOwner, self) << "stop keeps exclusive access";
    engine.releaseDevice(1);
    EXPECT_EQ(state().exclusiveOwner, -1);
}

TEST_F(OutputEngineTest, ExclusiveAccessRefusedLeavesTheEngineStopped) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    // Another process takes the device while a shared stream plays. The exclusive start tears that
    // stream down before it is refused, so the engine ends up stopped rather than back on the old
    // stream.
    system.edit(id, [](FakeDevice& d) { d.exclusiveOwner = 4242; });
    const auto started = engine.start(1, 44100, 2, true, false);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description(), "could not take exclusive (hog) access");
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(system.isStreaming(id));
    EXPECT_EQ(state().exclusiveOwner, 4242) << "another process's hold is not touched";
}

// Covers two ways to miss a rate: 88200 is not among the device's rates, while 96000 is, but the
// device ignores the change. Both end in the same kind of error.
TEST_F(OutputEngineTest, RateTheDeviceRefusesIsReported) {
    const auto started = engine.start(1, 88200, 2, false, false);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description(), "device did not switch to 88200.0 Hz");
    system.edit(id, [](FakeDevice& d) { d.ignoresRateWrites = true; });
    EXPECT_EQ(engine.start(1, 96000, 2, false, false).error().description(),
              "device did not switch to 96000.0 Hz");
    EXPECT_EQ(formatRate(44100.5), "44100.5");
}

TEST_F(OutputEngineTest, FailedStreamStepsNameTheBackendAndStep) {
    // The statuses are negative errno values, so -22 reads "Invalid argument" and -16 "Device or
    // resource busy".
    system.edit(id, [](FakeDevice& d) { d.openFailure = StreamFailure{-22, "format"}; });
    EXPECT_EQ(engine.start(1, 44100, 2, false, false).error().description(),
              "ALSA format failed: Invalid argument");
    system.edit(id, [](FakeDevice& d) {
        // The open failure is cleared first, or the start would end there and the step under test
        // would not be reached.
        d.openFailure.reset();
        d.startFailure = StreamFailure{-16, "start"};
    });
    EXPECT_EQ(engine.start(1, 44100, 2, false, false).error().description(),
              "ALSA start failed: Device or resource busy");
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(OutputEngineError::noOutputDevice().description(), "no output device");
}

// Exclusive access taken for a start that then fails would block every other program from a
// device on which this one plays nothing.
TEST_F(OutputEngineTest, ExclusiveAccessTakenDuringAFailedStartIsReleased) {
    system.edit(id, [](FakeDevice& d) { d.ignoresRateWrites = true; });
    const auto rate = engine.start(1, 96000, 2, true, false);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error().kind, OutputEngineError::Kind::sampleRate);
    EXPECT_EQ(state().exclusiveOwner, -1);
    // An owner of -1 alone would also fit a start that never took the device; two writes prove
    // that it was taken and returned.
    EXPECT_EQ(state().ownerWrites, 2) << "taken, then given back";

    system.edit(id, [](FakeDevice& d) {
        // The rate change now works, so the start gets as far as opening the stream and fails
        // there, still with exclusive access to give back.
        d.ignoresRateWrites = false;
        d.openFailure = StreamFailure{-5, "initialize"};
    });
    const auto unit = engine.start(1, 96000, 2, true, false);
    ASSERT_FALSE(unit);
    EXPECT_EQ(unit.error().description(), "ALSA initialize failed: Input/output error");
    EXPECT_EQ(state().exclusiveOwner, -1);
}

// A feeder whose run has ended must not restart, pause or write into an output that a newer
// run's feeder is driving.
TEST_F(OutputEngineTest, CallsOfAnEndedRunAreRefused) {
    // Starts with run 2, so that run 1 is already old. Each refused call is followed by a check
    // that rate, stream and flags did not change.
    ASSERT_TRUE(engine.start(2, 44100, 2, false, false));
    const auto stale = engine.start(1, 48000, 2, false, false);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind, OutputEngineError::Kind::superseded);
    EXPECT_EQ(engine.sampleRate(), 44100);
    EXPECT_TRUE(system.isStreaming(id));

    const auto samples = noise(64);
    EXPECT_EQ(engine.write(1, samples.data(), samples.size()), 0u);
    EXPECT_FALSE(engine.pause(1));
    EXPECT_FALSE(engine.isPaused());
    EXPECT_FALSE(engine.stop(1));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.write(2, samples.data(), samples.size()), 64u);

    // The control side ends run 2 by acting for run 3 (a load pauses and discards).
    EXPECT_TRUE(engine.pause(3));
    EXPECT_TRUE(engine.discardBuffered(3));
    EXPECT_EQ(engine.write(2, samples.data(), samples.size()), 0u);
    EXPECT_FALSE(engine.resume(2));
    EXPECT_TRUE(engine.isPaused());
    EXPECT_EQ(engine.ring().available(), 0u);
}

TEST_F(OutputEngineTest, TwoFeedersNeverInterleaveInTheRing) {
    ASSERT_TRUE(engine.start(1, 44100, 2, false, false));
    std::atomic<bool> handedOver{false};
    std::atomic<std::size_t> staleAfterHandover{0};
    std::thread oldFeeder([&] {
        const std::vector<float> ones(64, 1.0f);
        for (int i = 0; i < 20000; ++i) {
            // The flag is read before the write, so a write counted as stale surely began after
            // the discard had returned. A write already under way at the handover may still take
            // samples, and is not counted.
            const bool after = handedOver.load();
            const std::size_t taken = engine.write(1, ones.data(), ones.size());
            if (after) staleAfterHandover += taken;
        }
    });
    // Makes run 2 the newest and clears out what the old feeder had queued until then.
    engine.discardBuffered(2);
    handedOver = true;
    const std::vector<float> twos(64, 2.0f);
    engine.write(2, twos.data(), twos.size());
    oldFeeder.join();
    EXPECT_EQ(staleAfterHandover.load(), 0u);
    std::vector<float> buffered(engine.ring().available());
    engine.ring().read(buffered.data(), buffered.size());
    // Exactly the 64 samples of run 2: no ones left from before the discard and none slipped in
    // after it. The old feeder has been joined, so nothing is writing any more.
    EXPECT_EQ(buffered, twos);
}

TEST_F(OutputEngineTest, DrainWaitsForTheDeviceToPlayTheRing) {
    auto before = clock.now();
    EXPECT_TRUE(engine.drain(1.0));
    EXPECT_EQ(clock.now() - before, 100ms) << "an empty ring waits only for the device buffer";

    ASSERT_TRUE(engine.start(1, 48000, 2, false, false));
    const auto samples = noise(48000 * 2);  // one second
    engine.write(1, samples.data(), samples.size());
    before = clock.now();
    // The timeout limits a stall, not the whole wait: playing one second of audio takes at least 1
    // s and still succeeds with a timeout of 1.0.
    EXPECT_TRUE(engine.drain(1.0));
    EXPECT_GE(clock.now() - before, 1s);
    EXPECT_EQ(engine.ring().available(), 0u);

    engine.write(1, samples.data(), samples.size());
    engine.pause(1);
    EXPECT_FALSE(engine.drain(0.5)) << "a paused output makes no progress";
}

// Ten minutes of fake time with the feeder topping the ring up every 10 ms, as the real feeder
// does when it finds the ring full: the device never runs dry.
TEST_F(OutputEngineTest, TenMinutesOfLockstepFeedingHaveNoUnderrun) {
    ASSERT_TRUE(engine.start(1, 48000, 2, false, false));
    engine.eq().set(EQSettings{true, 3, -2, 1}, 48000);
    engine.setExpectsAudio(true);
    const auto block = noise(4096);
    for (auto elapsed = 0ms; elapsed < 10min; elapsed += 10ms) {
        // Fills the ring before time moves, so the first periods find audio. A full ring leaves a
        // count of 0, the write takes nothing, and the loop ends.
        while (engine.write(1, block.data(), std::min(block.size(), engine.ring().space())) > 0) {
        }
        // 10 ms are 480 frames, less than a period of 512, so the feeding and the rendering do not
        // fall into step.
        clock.advance(10ms);
    }
    EXPECT_EQ(engine.underruns(), 0);
    EXPECT_EQ(engine.framesPlayed(), engine.framesRendered());
    // 600 s × 48000 = 28,800,000 frames, less at most one period that was not yet complete when
    // the time ran out.
    EXPECT_GE(engine.framesRendered(), 600 * 48000 - 512);
}

}  // namespace
}  // namespace quillet::playback
