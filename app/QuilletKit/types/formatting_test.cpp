/*
 * Checks the time and quality texts and the high-resolution rule while a locale with a decimal
 * comma and grouped digits is in force. The fixture installs that locale before each test and
 * restores the earlier one afterwards, so a formatter that consulted the locale could be told by
 * its output.
 */
#include "app/QuilletKit/types/formatting.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "app/QuilletKit/types/display.hpp"

namespace quillet::kit {
namespace {

// A locale with a decimal comma and digit grouping, made in-process (the machine may have no
// other locale installed), set as the global locale for the test's duration.
struct CommaNumbers : std::numpunct<char> {
    // Through a stream these settings would turn 44.1 into "44,1" and 1536 into "1.536", unlike
    // the texts expected below.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        // The new locale takes ownership of the facet, so no delete is needed. `global` returns
        // the locale it replaces, which `TearDown` puts back.
        previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
        // Where the system has such a locale, printf-style formatting changes too.
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"}) {
            // The first name the system accepts wins; if there is none, the facet above still
            // applies to C++ streams.
            if (std::setlocale(LC_ALL, name) != nullptr) break;
        }
    }
    void TearDown() override {
        std::locale::global(previous_);
        std::setlocale(LC_ALL, "C");
    }

  private:
    std::locale previous_;
};

using Formatting = GlobalLocale;

TEST_F(Formatting, ClockTexts) {
    struct Case {
        std::int64_t ms;
        std::string text;
    };
    const std::vector<Case> cases{
        {0, "0:00"},
        {999, "0:00"},
        {1999, "0:01"},
        {59999, "0:59"},
        {61000, "1:01"},
        {185000, "3:05"},
        {3599999, "59:59"},
        {3600000, "1:00:00"},
        {3725000, "1:02:05"},
        {36000000, "10:00:00"},
        {360000000, "100:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock(std::chrono::milliseconds(c.ms)), c.text) << c.ms;
        // The same durations as fractional seconds: 3599999 ms becomes 3599.999, which must be cut
        // to "59:59" and not rounded up to an hour.
        EXPECT_EQ(clock(static_cast<double>(c.ms) / 1000.0), c.text) << c.ms;
    }
    EXPECT_EQ(clock(1.999), "0:01");
    EXPECT_EQ(clock(std::numeric_limits<double>::quiet_NaN()), "0:00");
}

TEST_F(Formatting, QualityTexts) {
    struct Case {
        std::int64_t bits;
        std::int64_t rate;
        std::string text;
        bool hi_res;
    };
    // 48001 Hz sits just past both limits: it is no whole number of kilohertz, so it shows "48.0",
    // and it exceeds 48000, so it counts as high resolution. The double nearest 22.05 lies
    // slightly above the tie and rounds to 22.1.
    const std::vector<Case> cases{
        {16, 44100, "16/44.1", false},  {16, 48000, "16/48", false},
        {24, 96000, "24/96", true},     {24, 44100, "24/44.1", true},
        {16, 88200, "16/88.2", true},   {24, 176400, "24/176.4", true},
        {24, 192000, "24/192", true},   {16, 48001, "16/48.0", true},
        {16, 11025, "16/11.0", false},  {16, 22050, "16/22.1", false},
        {24, 352800, "24/352.8", true}, {0, 0, "0/0", false},
        {32, 1536000, "32/1536", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(c.bits, c.rate), c.text) << c.bits << " " << c.rate;
        EXPECT_EQ(isHiRes(c.bits, c.rate), c.hi_res) << c.bits << " " << c.rate;
    }
}

TEST_F(Formatting, TrackAndAlbumDisplayTexts) {
    schemas::Track track{.durationMs = 3725000,
                         .format = {.bitsPerSample = 16, .sampleRate = 22050}};
    EXPECT_EQ(durationText(track), "1:02:05");
    EXPECT_EQ(qualityText(track), "16/22.1");
    EXPECT_FALSE(isHiRes(track));

    // An album shows its highest bit depth and its highest rate, here of different tracks.
    schemas::Album album{.maxBitsPerSample = 24, .maxSampleRate = 96000};
    EXPECT_EQ(qualityText(album), "24/96");
    EXPECT_TRUE(isHiRes(album));
}

}  // namespace
}  // namespace quillet::kit
