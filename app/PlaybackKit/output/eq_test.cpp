/*
 * Checks the equaliser from the setting through the filter sections to the rendered samples. The
 * setting tests cover clamping, flatness, JSON and the headroom cut; the filter tests compare
 * magnitudes at chosen frequencies. The renderer tests call `set` and the render functions in turn
 * on one thread, so they show bypass, dither, clipping and the life of the filter memory, but not
 * the handover between threads.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/PlaybackKit/output/biquad.hpp"
#include "app/PlaybackKit/output/eq_renderer.hpp"
#include "app/PlaybackKit/output/eq_settings.hpp"

namespace quillet::playback {
namespace {

// One gain above the range, one below and one inside: 9 becomes 6, -7 becomes -6 and 3 stays.
TEST(EQSettings, MakeClampsEachGainToSixDecibels) {
    const EQSettings settings = EQSettings::make(true, 9, -7, 3);
    EXPECT_EQ(settings, (EQSettings{true, 6, -6, 3}));
}

TEST(EQSettings, GainsBelowFiveHundredthsOfADecibelAreFlat) {
    EXPECT_TRUE((EQSettings{true, 0.04, -0.04, 0}).isFlat());
    EXPECT_FALSE((EQSettings{true, 0.04, -0.04, 0}).isActive());
    // Exactly 0.05 already counts as a gain, because the flatness test is a strict comparison.
    EXPECT_TRUE((EQSettings{true, 0.05, 0, 0}).isActive());
    EXPECT_FALSE((EQSettings{false, 3, 0, 0}).isActive());
}

TEST(EQSettings, JsonRoundTripsAndRequiresEveryKey) {
    // 9.5 lies outside the range of `make`, so getting it back unchanged shows that neither
    // direction clamps.
    const EQSettings settings{true, 9.5, -1, 2};
    const auto back = eqSettingsFromJson(toJson(settings));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, settings) << "decoding does not clamp";
    // In turn: a missing "high", a number in place of the boolean, a string in place of a number,
    // and an array in place of the object.
    for (const char* broken :
         {R"({"enabled":true,"low":0,"mid":0})", R"({"enabled":1,"low":0,"mid":0,"high":0})",
          R"({"enabled":true,"low":"0","mid":0,"high":0})", "[]"}) {
        EXPECT_FALSE(eqSettingsFromJson(nlohmann::json::parse(broken)).has_value()) << broken;
    }
}

// The shelf peaks at about +6 dB, so the whole curve is lowered by 6: the bass ends at 0 dB, and
// 1000 Hz, which the shelf hardly touches, at -6.
TEST(EQSettings, LowBoostIsCutToZeroDecibelsPeak) {
    const EQSettings settings{true, 6, 0, 0};
    EXPECT_NEAR(settings.headroomDB(48000), 6.0, 0.1);
    EXPECT_NEAR(settings.responseDB(20, 48000), 0.0, 0.1);
    EXPECT_NEAR(settings.responseDB(1000, 48000), -6.0, 0.2);
}

// The peak of the uncut curve is already below 0 dB, so the response must equal that of the plain
// chain; the cut only lowers and never raises the level to 0.
TEST(EQSettings, AllCutSettingGetsNoHeadroomCut) {
    const EQSettings settings{true, -6, -6, -6};
    EXPECT_NEAR(settings.headroomDB(48000), -0.94, 0.05);
    EXPECT_NEAR(settings.responseDB(1000, 48000),
                20 * std::log10(Biquad::magnitude(buildChain(settings, 48000), 1000, 48000)),
                1e-12);
    // At a rate of 20 the peak magnitude is 0, whose logarithm is minus infinity.
    EXPECT_EQ(EQSettings{}.headroomDB(20), -std::numeric_limits<double>::infinity());
}

// The curve depends on the gains alone, so it can be shown while the equaliser is off.
TEST(EQSettings, DisabledSettingStillDrawsItsCurve) {
    const EQSettings settings{false, 6, 0, 0};
    EXPECT_NEAR(settings.responseDB(1000, 48000), -6.0, 0.2);
}

TEST(Biquad, CornerIsCappedAtFortyFivePercentOfTheRate) {
    EXPECT_EQ(Biquad::highShelf(8000, 6, 44100), Biquad::highShelf(8000, 6, 44100));
    // 45 percent of 16000 is 7200, so a corner of 8000 gives the same filter as 7200.
    EXPECT_EQ(Biquad::highShelf(8000, 6, 16000), Biquad::highShelf(7200, 6, 16000));
    // At 44100 the cap is 19845, well above 8000, and the corner stays where it was asked for.
    EXPECT_NE(Biquad::highShelf(8000, 6, 44100), Biquad::highShelf(0.45 * 44100, 6, 44100));
    // A chain without sections changes nothing, so its magnitude is exactly 1.
    EXPECT_EQ(Biquad::magnitude({}, 1000, 48000), 1.0);
    EXPECT_EQ(Biquad::peakMagnitude(std::vector<Biquad>{Biquad::lowShelf(105, 6, 48000)}, 20), 0.0);
}

// Far below its corner the low shelf gives its full 6 dB and far above it nothing. A peak filter
// reaches its gain exactly at the centre, hence the much tighter tolerance there.
TEST(Biquad, ShelfGainsMatchTheCookbookAtTheExtremes) {
    const std::vector<Biquad> low{Biquad::lowShelf(105, 6, 48000)};
    EXPECT_NEAR(20 * std::log10(Biquad::magnitude(low, 10, 48000)), 6.0, 0.1);
    EXPECT_NEAR(20 * std::log10(Biquad::magnitude(low, 10000, 48000)), 0.0, 0.05);
    const std::vector<Biquad> peak{Biquad::peaking(1000, -6, 48000)};
    EXPECT_NEAR(20 * std::log10(Biquad::magnitude(peak, 1000, 48000)), -6.0, 1e-9);
}

// One sine runs through the interleaved samples, so neighbouring channels hold successive points
// of it. The peak of 0.5 keeps it clear of clipping.
std::vector<float> sine(std::size_t frames, int channels) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    }
    return samples;
}

TEST(EQRenderer, FloatBypassLeavesSamplesBitIdentical) {
    EQRenderer renderer;
    renderer.set(EQSettings{false, 6, 0, 0}, 48000);  // not active: no chain
    auto samples = sine(256, 2);
    const auto before = samples;
    renderer.process(samples.data(), samples.size(), 2, false);
    // Compares bytes, not values, so even a change of the sign of a zero would show.
    EXPECT_EQ(0, std::memcmp(samples.data(), before.data(), samples.size() * sizeof(float)));
}

TEST(EQRenderer, FloatDitherMovesEachSampleByAtMostOneStepAndStaysInRange) {
    EQRenderer renderer;
    std::vector<float> samples = sine(256, 2);
    // Full scale in both directions, where added noise could leave the range if it were not
    // clipped.
    samples[0] = 1.0f;
    samples[1] = -1.0f;
    const auto before = samples;
    renderer.process(samples.data(), samples.size(), 2, true);
    int moved = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The default of 24 bits gives noise of at most 2^-23; the small extra allows for rounding
        // to float.
        EXPECT_LE(std::abs(double(samples[i]) - double(before[i])), 0x1p-23 + 1e-9);
        EXPECT_LE(std::abs(samples[i]), 1.0f);
        moved += samples[i] != before[i];
    }
    // Guards against a dither that does nothing and would pass the bounds above.
    EXPECT_GT(moved, 100);
}

TEST(EQRenderer, IntegerPathBypassesAtUnityAndScalesOtherwise) {
    EQRenderer renderer;
    std::vector<std::int32_t> samples = {0x40000000, -0x40000000, 12345 << 8, 0};
    const auto before = samples;
    renderer.processInt32(samples.data(), samples.size(), 2, 1.0);
    EXPECT_EQ(samples, before);

    renderer.processInt32(samples.data(), samples.size(), 2, 0.5);
    // Dither at 24 bits moves a sample by at most 2^-23 of full scale: 256 steps of 2^-31.
    EXPECT_NEAR(samples[0], 0x20000000, 257);
    EXPECT_NEAR(samples[1], -0x20000000, 257);
    EXPECT_NE(samples, (std::vector<std::int32_t>{0x20000000, -0x20000000, 12345 << 7, 0}))
        << "scaling dithers";
}

TEST(EQRenderer, IntegerBoostOfFullScaleStopsAtTheTop) {
    EQRenderer renderer;
    // Shrinks the dither to one step of the 32-bit range, so it plays no part in the signs checked
    // below.
    renderer.setDitherBits(32);
    renderer.set(EQSettings{true, 6, 6, 6}, 48000);
    std::vector<std::int32_t> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // i / 2 is the frame, so both channels flip together on each frame: samples 0, 4, 8 are at
        // the bottom and 2, 6, 10 at the top.
        samples[i] = (i / 2) % 2 ? INT32_MAX : INT32_MIN;  // a square wave at full scale
    }
    renderer.processInt32(samples.data(), samples.size(), 2, 1.0);
    // The headroom cut keeps the chain at 0 dB peak; the filters still overshoot on a square
    // wave, which must clip, never wrap around.
    for (std::size_t i = 8; i < samples.size(); i += 4) {
        EXPECT_GT(samples[i + 2], 0) << i;
        EXPECT_LT(samples[i], 0) << i;
    }
}

// Compares runs over the same constant input: equal output means that the filters started from
// cleared memory.
TEST(EQRenderer, NewChainOrChannelCountStartsTheFiltersFromSilence) {
    const EQSettings boost{true, 6, 0, 0};
    auto run = [&](EQRenderer& renderer, int channels) {
        std::vector<float> samples(64 * static_cast<std::size_t>(channels), 0.25f);
        renderer.process(samples.data(), samples.size(), channels, false);
        return samples;
    };
    EQRenderer fresh;
    fresh.set(boost, 48000);
    const auto reference = run(fresh, 2);

    EQRenderer renderer;
    renderer.set(boost, 48000);
    run(renderer, 2);
    EXPECT_NE(run(renderer, 2), reference) << "filter memory carries over between calls";
    // The setting is the same as before, yet it counts as a new chain and resets the filters.
    renderer.set(boost, 48000);
    EXPECT_EQ(run(renderer, 2), reference) << "set clears the memory";

    EQRenderer mono;
    mono.set(boost, 48000);
    const auto monoReference = run(mono, 1);
    // Leaves two-channel memory behind, so that the mono run matches only if the change of channel
    // count clears it.
    run(renderer, 2);
    EXPECT_EQ(run(renderer, 1), monoReference) << "a new channel count clears the memory";
}

TEST(EQRenderer, SettingNoneSwitchesTheEqualiserOff) {
    EQRenderer renderer;
    renderer.set(EQSettings{true, 6, 0, 0}, 48000);
    std::vector<float> samples(32, 0.25f);
    renderer.process(samples.data(), samples.size(), 2, false);
    // Shows that the chain was at work first, so the untouched samples below are due to switching
    // it off.
    EXPECT_NE(samples[0], 0.25f);
    renderer.set(std::nullopt, 48000);
    std::vector<float> plain(32, 0.25f);
    renderer.process(plain.data(), plain.size(), 2, false);
    EXPECT_EQ(plain, std::vector<float>(32, 0.25f));
}

}  // namespace
}  // namespace quillet::playback
