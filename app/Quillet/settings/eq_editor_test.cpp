// The equaliser editor's geometry and its edits of a bound value.
#include "app/Quillet/settings/eq_editor_model.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quillet::app {
namespace {

using playback::EQSettings;

// On a graph 180 high, 7 dB spans the 74 units from the middle at 90 up to 16, about 10.57 a
// decibel, so +6 dB lands at 90 - 63.43 = 26.57. As y grows downwards, a higher level has the
// smaller value.
TEST(EQGraphTest, PlacesLevelsAndBandsOnTheGraph) {
    EXPECT_DOUBLE_EQ(eq_graph::yOf(0, 180), 90);
    EXPECT_NEAR(eq_graph::yOf(6, 180), 26.57, 0.01);
    EXPECT_NEAR(eq_graph::yOf(-6, 180), 153.43, 0.01);
    EXPECT_DOUBLE_EQ(eq_graph::yOf(7, 180), 16);
    EXPECT_DOUBLE_EQ(eq_graph::yOf(-7, 180), 164);
    EXPECT_DOUBLE_EQ(eq_graph::xOf(20, 500), 0);
    EXPECT_NEAR(eq_graph::xOf(20000, 500), 500, 1e-9);
    // Fractions of the width. The axis covers three decades, so 1000 Hz lies at log10(1000 / 20) /
    // 3 = 0.566.
    const double expected[] = {0.240, 0.566, 0.867};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(eq_graph::xOf(eq_graph::bands()[i].hz, 1), expected[i], 0.001) << i;
    // Going to y and back must return the same level, which ties the two formulas together: a
    // changed margin or range in one has to be made in the other.
    for (double d : {-7.0, -2.75, 0.0, 3.3, 7.0})
        EXPECT_NEAR(eq_graph::levelAt(eq_graph::yOf(d, 180), 180), d, 1e-9) << d;
}

// Doubling 2.75 gives 5.5, which rounds away from zero to 6 and so to 3.0 dB, while 2.74 gives
// 5.48 and stays at 2.5. The negative pair mirrors this and would catch rounding that goes upwards
// on both sides of zero.
TEST(EQGraphTest, DraggedLevelsBecomeGainsInHalfDecibels) {
    const struct {
        double level;
        double gain;
    } cases[] = {
        {2.74, 2.5},  {2.75, 3.0}, {-2.75, -3.0}, {-2.74, -2.5}, {9.0, 6.0},   {6.2, 6.0},
        {-6.2, -6.0}, {-20, -6.0}, {0.2, 0.0},    {-0.2, 0.0},   {-6.0, -6.0}, {5.76, 6.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(eq_graph::gainForLevel(c.level), c.gain) << c.level;
    // Above the top and below the bottom of the graph.
    EXPECT_DOUBLE_EQ(eq_graph::gainForLevel(eq_graph::levelAt(-40, 180)), 6.0);
    // A y of 400 is 310 below the middle, about -29.3 dB, which the lower limit turns into -6.
    EXPECT_DOUBLE_EQ(eq_graph::gainForLevel(eq_graph::levelAt(400, 180)), -6.0);
}

TEST(EQGraphTest, FormatsGainsWithSignAndOneDecimal) {
    EXPECT_EQ(eq_graph::gainText(1.5), "+1.5 dB");
    EXPECT_EQ(eq_graph::gainText(-6), "-6.0 dB");
    EXPECT_EQ(eq_graph::gainText(0), "+0.0 dB");
}

// The 121 points make 120 equal steps, so on a width of 600 they stand 5 apart and point 60 falls
// at 300. The tolerance of 0.05 for the flat line is under 0.005 dB.
TEST(EQGraphTest, TheCurveSpansTheAxisAndShowsTheUncutBoost) {
    const auto flat = eq_graph::responseCurve(EQSettings{}, 600, 180);
    ASSERT_EQ(flat.size(), 121u);
    EXPECT_DOUBLE_EQ(flat.front().x(), 0);
    EXPECT_NEAR(flat.back().x(), 600, 1e-9);
    EXPECT_NEAR(flat[60].x(), 300, 1e-9);  // 632 Hz, the middle of the logarithmic axis
    for (const auto& point : flat)
        EXPECT_NEAR(point.y(), 90, 0.05);

    // A +6 dB mid peak: the curve reaches the handle's height at 1 kHz (the scaling down of the
    // filter chain is added back), and stays near 0 dB far from the band.
    const auto boosted = eq_graph::responseCurve(EQSettings::make(true, 0, 6, 0), 600, 180);
    // Starts at the bottom edge, so the smallest y found is the curve's highest point.
    double top = 180;
    for (const auto& point : boosted)
        top = std::min(top, point.y());
    EXPECT_NEAR(top, eq_graph::yOf(6, 180), 0.5);
    EXPECT_NEAR(boosted.front().y(), 90, 0.5);
    // The curve is drawn whether or not the equaliser is on.
    EXPECT_EQ(eq_graph::responseCurve(EQSettings::make(false, 0, 6, 0), 600, 180), boosted);
}

// An editor bound to a value of the test, counting the writes.
class EQEditorTest : public ::testing::Test {
  protected:
    // Declared before the editor, so the value and the record outlive the callbacks that capture
    // `this`. A test may also assign the value directly: the getters read through the binding and
    // give the new state at once, without a notification.
    EQSettings value_;
    std::vector<EQSettings> writes_;
    EQEditorModel editor_{{.read = [this] { return value_; },
                           .write =
                               [this](const EQSettings& settings) {
                                   // Stored straight away because the editor keeps no copy: its
                                   // next read, even within the same drag, has to see what it just
                                   // wrote.
                                   value_ = settings;
                                   writes_.push_back(settings);
                               }}};
};

TEST_F(EQEditorTest, DraggingAHandleWhileOffTurnsTheEqualiserOnAndSetsTheGain) {
    editor_.setGraphWidth(400);
    editor_.setGraphHeight(180);
    int notes = 0;
    QObject::connect(&editor_, &EQEditorModel::settingsChanged, [&] { ++notes; });

    // The pointer sits at the height of 2.75 dB, about 60.93, so the gain written is the rounded
    // 3.0 and the handle then stands at 3 dB, not under the pointer.
    editor_.drag(1, eq_graph::yOf(2.75, 180));
    EXPECT_EQ(editor_.dragging(), 1);
    EXPECT_TRUE(value_.enabled);
    EXPECT_DOUBLE_EQ(value_.mid, 3.0);
    // Two writes per step: switching on, then the gain.
    ASSERT_EQ(writes_.size(), 2u);
    EXPECT_EQ(writes_[0], EQSettings::make(true, 0, 0, 0));
    EXPECT_EQ(writes_[1], EQSettings::make(true, 0, 3, 0));
    EXPECT_GE(notes, 1);
    EXPECT_TRUE(editor_.enabled());
    EXPECT_EQ(editor_.gainTexts(), QStringList({"+0.0 dB", "+3.0 dB", "+0.0 dB"}));
    EXPECT_TRUE(editor_.caption().startsWith("On: shapes the sound"));
    EXPECT_DOUBLE_EQ(editor_.handles()[1].y(), eq_graph::yOf(3, 180));
    EXPECT_DOUBLE_EQ(editor_.handles()[1].x(), eq_graph::xOf(1000, 400));

    editor_.drag(1, -100);  // above the graph
    EXPECT_DOUBLE_EQ(value_.mid, 6.0);
    editor_.drag(1, 1000);  // below it
    EXPECT_DOUBLE_EQ(value_.mid, -6.0);
    // Three drags with two writes each: the enabling write is repeated even when the equaliser is
    // already on.
    EXPECT_EQ(writes_.size(), 6u);
    editor_.endDrag();
    EXPECT_EQ(editor_.dragging(), -1);
}

TEST_F(EQEditorTest, NearZeroGainsCountAsFlatWhetherOnOrOff) {
    const QString offOrFlat =
        "Off or flat: the EQ is not in the signal path, playback stays "
        "bit-perfect.";
    // The three ways to the same caption: on with negligible gains, off with none, and off with a
    // real gain of 3 dB.
    for (const auto& settings :
         {EQSettings::make(true, 0.04, -0.04, 0.0), EQSettings::make(false, 0, 0, 0),
          EQSettings::make(false, 3, 0, 0)}) {
        value_ = settings;
        EXPECT_EQ(editor_.caption(), offOrFlat);
    }
    value_ = EQSettings::make(true, 0.04, -0.04, 0.0);
    EXPECT_TRUE(editor_.flat());
    EXPECT_FALSE(editor_.resetEnabled());
    // The limit is exclusive: a gain of 0.04 still counts as flat, one of 0.05 does not, and a
    // single band is enough to make Reset available.
    value_ = EQSettings::make(true, 0, 0, 0.05);
    EXPECT_FALSE(editor_.flat());
    EXPECT_TRUE(editor_.resetEnabled());
}

TEST_F(EQEditorTest, ResetZeroesTheGainsAndKeepsTheSwitch) {
    // Starting from both switch positions shows that Reset neither turns the equaliser off nor on.
    for (bool on : {true, false}) {
        value_ = EQSettings::make(on, 2, -3.5, 6);
        editor_.reset();
        EXPECT_EQ(value_, EQSettings::make(on, 0, 0, 0));
        EXPECT_FALSE(editor_.resetEnabled());
    }
}

TEST_F(EQEditorTest, TheSwitchChangesOnlyEnabled) {
    value_ = EQSettings::make(false, 1.5, 0, -2);
    editor_.setEnabled(true);
    EXPECT_EQ(value_, EQSettings::make(true, 1.5, 0, -2));
    editor_.setEnabled(false);
    EXPECT_EQ(value_, EQSettings::make(false, 1.5, 0, -2));
}

// Steps at a limit are clamped: 6 + 0.5 stays 6, and -5.5 reaches -6 and remains there on the next
// step. Unlike a drag, they leave the equaliser off.
TEST_F(EQEditorTest, AccessibilityStepsStayInRangeAndLeaveTheSwitch) {
    value_ = EQSettings::make(false, 6, -5.5, 0);
    editor_.increment(0);
    EXPECT_DOUBLE_EQ(value_.low, 6.0);
    editor_.decrement(1);
    EXPECT_DOUBLE_EQ(value_.mid, -6.0);
    editor_.decrement(1);
    EXPECT_DOUBLE_EQ(value_.mid, -6.0);
    editor_.increment(2);
    EXPECT_DOUBLE_EQ(value_.high, 0.5);
    EXPECT_FALSE(value_.enabled);
}

TEST_F(EQEditorTest, ChangesMadeElsewhereAreAnnounced) {
    int curves = 0;
    QObject::connect(&editor_, &EQEditorModel::curveChanged, [&] { ++curves; });
    // Assigned behind the editor's back, so no signal is sent until the owner reports the change
    // on the next line.
    value_ = EQSettings::make(true, 0, 0, 4);
    editor_.boundValueChanged();
    EXPECT_EQ(curves, 1);
    EXPECT_EQ(editor_.gainTexts()[2], "+4.0 dB");
}

}  // namespace
}  // namespace quillet::app
