/*
 * Builds signal paths from hand-made tracks, routes and output states, and pins the exact stages,
 * texts and reasons that come back. Three builders give a baseline that is bit-perfect, an
 * exclusive output on a device that takes the source as it is. Most checks start from that
 * baseline and change one input, so a reason that appears can be traced to that input. The
 * remaining tests send a path through JSON and back, and check the gain and player state helpers.
 * The tests share no state and open no device.
 */
#include "app/PlaybackKit/engine/signal_path.hpp"

#include <gtest/gtest.h>

#include "app/PlaybackKit/engine/playback_types.hpp"

namespace quillet::playback {
namespace {

// The track has no ReplayGain values because buildSignalPath takes the linear factor as its own
// argument. The codec can be replaced, as the WAV check does.
PlayableTrack flac(int rate, int bits, std::string codec = "flac") {
    return PlayableTrack{.id = 1,
                         .url = "http://127.0.0.1:1/api/stream/1",
                         .durationMs = 1000,
                         .sampleRate = rate,
                         .bitsPerSample = bits,
                         .channels = 2,
                         .replayGainDB = std::nullopt,
                         .replayGainPeak = std::nullopt,
                         .location = "This Computer",
                         .codec = std::move(codec)};
}

// Text and number of the physical format both come from `bits`, so they cannot disagree: 24 gives
// "24-bit integer" and 24.
OutputRoute usb(double rate, int bits, std::string transport = "USB") {
    return OutputRoute{.uid = "usb",
                       .name = "USB DAC",
                       .transport = std::move(transport),
                       .hasHardwareVolume = false,
                       .sampleRate = rate,
                       .physicalFormat = std::to_string(bits) + "-bit integer",
                       .physicalBits = bits,
                       .physicalIsFloat = false};
}

// outputRate and outputError keep their defaults, 0 and none. The rate these paths show is
// therefore the route's: a 96000 Hz track on a 48000 Hz route reads "48000 Hz".
SignalPathInputs exclusiveOn(OutputRoute route) {
    return {.eq = {},
            .hasOutput = true,
            .integerMode = false,
            .exclusiveActive = true,
            .hogRefused = false,
            .route = std::move(route)};
}

// Gain 1.0 and a default EQ add no processing stage, so the output is the fourth node. Sixteen
// bits fit in a 24-bit device format, so the wider format costs nothing.
TEST(SignalPath, BitPerfectChainHasFiveLosslessStages) {
    const auto path = buildSignalPath(flac(44100, 16), 1.0f, exclusiveOn(usb(44100, 24)));
    EXPECT_TRUE(path.bitPerfect);
    EXPECT_TRUE(path.reasons.empty());
    const std::vector<SignalPath::Node> expected = {
        {"source", "FLAC 16-bit / 44.1 kHz", "Stereo \u00b7 This Computer", true},
        {"transport", "HTTP stream", "Original audio, unchanged", true},
        {"decoder", "FLAC decoder", "libFLAC \u2192 16-bit integer", true},
        {"output", "ALSA output", "44100 Hz \u00b7 24-bit integer", true},
        {"device", "USB DAC", "USB \u00b7 Exclusive \u00b7 Level set on the DAC / amplifier", true},
    };
    EXPECT_EQ(path.nodes, expected);
}

// Reasons are compared as whole lists, so an extra reason fails a case just as a lacking one does.
// The cases with an empty list guard against false alarms.
TEST(SignalPath, ReasonsAndStagesOfEachDeparture) {
    struct Case {
        const char* name;
        PlayableTrack track;
        float gain;
        SignalPathInputs inputs;
        std::vector<std::string> reasons;
    };
    auto shared = exclusiveOn(usb(44100, 24));
    shared.exclusiveActive = false;
    // Copied from `shared`, so exclusive access is off here too, yet the refusal is expected to
    // replace the shared mode reason, not join it.
    auto refused = shared;
    refused.hogRefused = true;
    auto integer = exclusiveOn(usb(96000, 32));
    integer.integerMode = true;
    auto failed = exclusiveOn(usb(44100, 24));
    failed.outputError = "ALSA format failed: -22";
    // The EQ is switched on, but its bands are within 0.04 of zero. Being on is not enough to
    // count as a change to the sound.
    auto eqFlat = exclusiveOn(usb(44100, 24));
    eqFlat.eq = EQSettings::make(true, 0.04, -0.04, 0.0);
    auto eqOn = exclusiveOn(usb(44100, 24));
    eqOn.eq = EQSettings::make(true, 3.0, 0.0, -2.0);
    const std::vector<Case> cases = {
        {"shared",
         flac(44100, 16),
         1.0f,
         shared,
         {"Shared mode: the system can mix other sounds in"}},
        {"refused",
         flac(44100, 16),
         1.0f,
         refused,
         {"Another app has exclusive access to the device"}},
        {"replaygain",
         flac(44100, 16),
         0.5f,
         exclusiveOn(usb(44100, 24)),
         {"ReplayGain changes the level"}},
        {"eq flat", flac(44100, 16), 1.0f, eqFlat, {}},
        {"eq on", flac(44100, 16), 1.0f, eqOn, {"EQ is on (changes the sound by design)"}},
        {"resampled",
         flac(96000, 24),
         1.0f,
         exclusiveOn(usb(48000, 24)),
         {"Resampled to 48000 Hz with libsoxr VHQ (the device cannot run 96000 Hz)"}},
        {"narrow device",
         flac(44100, 24),
         1.0f,
         exclusiveOn(usb(44100, 16)),
         {"Device format is 16-bit, source is 24-bit"}},
        {"32-bit float",
         flac(96000, 32),
         1.0f,
         exclusiveOn(usb(96000, 32)),
         {"32-bit sources pass through Float32"}},
        {"32-bit integer", flac(96000, 32), 1.0f, integer, {}},
        {"output failed",
         flac(44100, 16),
         1.0f,
         failed,
         {"The output could not start: ALSA format failed: -22"}},
        {"bluetooth",
         flac(44100, 16),
         1.0f,
         exclusiveOn(usb(44100, 24, "Bluetooth")),
         {"Bluetooth re-encodes the audio (lossy)"}},
    };
    for (const auto& c : cases) {
        const auto path = buildSignalPath(c.track, c.gain, c.inputs);
        EXPECT_EQ(path.reasons, c.reasons) << c.name;
        // Holds bitPerfect to its rule: true exactly when there are no reasons.
        EXPECT_EQ(path.bitPerfect, c.reasons.empty()) << c.name;
    }

    const auto half = buildSignalPath(flac(44100, 16), 0.5f, exclusiveOn(usb(44100, 24)));
    // A processing stage goes in after the decoder and moves the output to index 4. The level is
    // 20 * log10(0.5) = -6.02, shown with one decimal.
    EXPECT_EQ(half.nodes[3], (SignalPath::Node{"processing", "ReplayGain", "-6.0 dB", false}));
    const auto resampled = buildSignalPath(flac(96000, 24), 1.0f, exclusiveOn(usb(48000, 24)));
    EXPECT_EQ(resampled.nodes[0].title, "FLAC 24-bit / 96 kHz");
    // Without processing, index 3 is the output stage, which also carries the loss from
    // resampling.
    EXPECT_EQ(resampled.nodes[3].detail.substr(0, 8), "48000 Hz");
    EXPECT_FALSE(resampled.nodes[3].lossless);
    const auto deep = buildSignalPath(flac(96000, 32), 1.0f, integer);
    // Integer mode adds a second "32-bit integer" beside the device's physical format; the
    // baseline output shows its format once.
    EXPECT_EQ(deep.nodes[3].detail, "96000 Hz \u00b7 32-bit integer \u00b7 32-bit integer");
    const auto bt =
        buildSignalPath(flac(44100, 16), 1.0f, exclusiveOn(usb(44100, 24, "Bluetooth")));
    // The Bluetooth loss is charged to the device, the last stage.
    EXPECT_FALSE(bt.nodes.back().lossless);
    const auto eq = buildSignalPath(flac(44100, 16), 1.0f, eqOn);
    EXPECT_EQ(eq.nodes[3].title, "EQ");
    // The length counts bytes: each middle dot takes two in UTF-8, which makes 33.
    EXPECT_EQ(eq.nodes[3].detail.substr(0, 33), "Low +3.0 \u00b7 Mid +0.0 \u00b7 High -2.0");

    const auto wav = buildSignalPath(flac(44100, 24, "wav"), 1.0f, {});
    EXPECT_EQ(wav.nodes.size(), 3u);  // no route: no output and device stages
    EXPECT_FALSE(wav.bitPerfect) << "nothing plays, so nothing is bit-perfect";
    EXPECT_EQ(wav.reasons, std::vector<std::string>{"No output device"});
    EXPECT_EQ(wav.nodes[0].title, "WAV 24-bit / 44.1 kHz");
    EXPECT_EQ(wav.nodes[2], (SignalPath::Node{"decoder", "PCM reader",
                                              "Uncompressed PCM, read as 24-bit integer", true}));
}

// A shared path runs at its own rate: the open output's rate is what the path names, not the
// device's nominal one.
TEST(SignalPath, OpenSharedOutputNamesTheRateItRuns) {
    // No sample rate or physical format is set on this route, so the output stage reads "system
    // format" and its rate has to come from outputRate.
    OutputRoute fallback;
    fallback.uid = "default";
    fallback.name = "System Default";
    fallback.transport = "Other";
    SignalPathInputs shared;
    shared.hasOutput = true;
    shared.outputRate = 48000;
    shared.route = fallback;
    const auto path = buildSignalPath(flac(44100, 16), 1.0f, shared);
    EXPECT_EQ(path.nodes[3],
              (SignalPath::Node{"output", "ALSA output", "48000 Hz \u00b7 system format", false}));
    EXPECT_EQ(path.nodes[4].detail, "Other \u00b7 Shared \u00b7 System volume")
        << "the system's default plays at the level of its sound server";
    // The order matters in this comparison: resampling comes before shared mode.
    EXPECT_EQ(path.reasons,
              (std::vector<std::string>{
                  "Resampled to 48000 Hz with libsoxr VHQ (the device cannot run 44100 Hz)",
                  "Shared mode: the system can mix other sounds in"}));
    shared.outputRate = 44100;
    EXPECT_EQ(buildSignalPath(flac(44100, 16), 1.0f, shared).reasons,
              std::vector<std::string>{"Shared mode: the system can mix other sounds in"});
    shared.hasOutput = false;  // before it opens: a device without a rate of its own
    // outputRate is still 44100, so this also shows that it is ignored while no output runs; the
    // track's 96000 is named instead.
    EXPECT_EQ(buildSignalPath(flac(96000, 24), 1.0f, shared).nodes[3].detail.substr(0, 8),
              "96000 Hz");
}

TEST(SignalPath, JsonKeepsKeyOrderAndRequiresEveryKey) {
    // A gain of 0.5 gives the path a reason and a lossy stage, so the round trip covers more than
    // default values.
    const auto path = buildSignalPath(flac(44100, 16), 0.5f, exclusiveOn(usb(44100, 24)));
    const auto json = toJson(path);
    EXPECT_EQ(json.begin().key(), "nodes");
    EXPECT_EQ(json["nodes"][0].begin().key(), "kind");
    // Parsing into plain `json` sorts the keys by name, so reading must not depend on the order in
    // which they were written.
    EXPECT_EQ(signalPathFromJson(nlohmann::json::parse(json.dump())), path);

    auto missing = nlohmann::json::parse(json.dump());
    // The key is taken from the second node, so checking just the first would not be enough.
    missing["nodes"][1].erase("lossless");
    EXPECT_FALSE(signalPathFromJson(missing));
    // Parsed afresh, so the wrong type is the sole defect.
    auto wrongType = nlohmann::json::parse(json.dump());
    wrongType["bitPerfect"] = "no";
    EXPECT_FALSE(signalPathFromJson(wrongType));
}

TEST(PlaybackTypes, ReplayGainNeverBoostsAndVolumeSteps) {
    auto track = flac(44100, 16);
    track.replayGainDB = 3.0;
    EXPECT_EQ(replayGainFactor(track, true), 1.0f);
    track.replayGainDB = -6.0;
    track.replayGainPeak = 0.25;
    // 10^(-6/20) is 0.501. The peak of 0.25 would allow a factor of 4, so it does not limit here.
    EXPECT_NEAR(replayGainFactor(track, true), 0.501, 0.001);
    track.replayGainDB = -1.0;
    track.replayGainPeak = 1.5;  // 1 / peak is below the gain: the peak limits it
    // -1 dB alone would give 0.891; the peak lowers it to 0.667.
    EXPECT_NEAR(replayGainFactor(track, true), 1 / 1.5, 1e-6);
    EXPECT_EQ(replayGainFactor(track, false), 1.0f);

    EXPECT_EQ(gainForVolume(-1), 0.0f);
    EXPECT_EQ(gainForVolume(0), 0.0f);
    EXPECT_EQ(gainForVolume(100), 1.0f);
    // Volume is not linear: the middle of the scale is -30 dB, 10^(-30/20) = 0.0316, while 0 and
    // below are exact silence.
    EXPECT_NEAR(gainForVolume(50), 0.0316, 0.0001);
    EXPECT_EQ(playerStateFromString("buffering"), PlayerState::buffering);
    // Names are matched with their case, and a mismatch gives no state, not a default one.
    EXPECT_EQ(playerStateFromString("Playing"), std::nullopt);
}

}  // namespace
}  // namespace quillet::playback
