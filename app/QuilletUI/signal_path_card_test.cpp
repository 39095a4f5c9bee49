/*
 * Follows a signal path from the engine to what its card draws. signalPathCardContent copies the
 * engine's path into plain content, and layOutSignalPathCard turns content into a verdict, rows
 * and reasons. signalPathCardProperties and SignalPathLayout::of go the same way through QVariant
 * values, as QML needs them. The layout cases write their content out directly, so a failure there
 * lies in the layout and not in the copying; the last two tests share one engine path.
 */
#include "app/QuilletUI/signal_path_card.hpp"

#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

// A label is not just the kind with a capital letter: "decoder" gives "Decode". An unknown kind
// comes back as it is, so the empty kind has an empty label but still a circle.
TEST(SignalStageKinds, IconAndLabelPerKind) {
    struct Case {
        const char* kind;
        const char* icon;
        const char* label;
    };
    const Case cases[]{
        {"source", "waveform", "Source"},
        {"transport", "network", "Transport"},
        {"decoder", "cpu", "Decode"},
        {"processing", "slider.horizontal.3", "Processing"},
        {"output", "point.3.connected.trianglepath.dotted", "Output"},
        {"device", "speaker.fill", "Device"},
        // Outside the table: a plain circle and the kind itself; kinds compare exactly.
        {"dsp", "circle", "dsp"},
        {"Source", "circle", "Source"},
        {"", "circle", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signalStageIcon(c.kind), c.icon) << c.kind;
        EXPECT_EQ(signalStageLabel(c.kind), c.label) << c.kind;
    }
}

// The two are joined with no separator, and the lossless mark leaves no trace in the result.
TEST(SignalStage, IdentityIsKindThenTitle) {
    EXPECT_EQ((SignalStage{"device", "DAC", "", true}.id()), "deviceDAC");
}

// The braces fill SignalStageRow by position, so the parameters keep the order of its members; the
// last two are both bool and would compile if swapped.
SignalStageRow row(const char* caption, const char* icon, const char* title, const char* detail,
                   bool lossless, bool connectorBelow) {
    return {caption, icon, title, detail, lossless, connectorBelow};
}

TEST(SignalPathCardLayout, Cases) {
    struct Case {
        const char* name;
        SignalPathCardContent content;
        QString verdict;
        QString verdictIcon;
        std::vector<SignalStageRow> rows;
        QStringList reasons;
    };
    // Captions are the labels in upper case, also for an unknown kind ("dsp" gives "DSP"). A
    // connector joins a row to the next, so three stages give true, true, false and a single stage
    // gives false. The verdict follows bitPerfect alone: the case with a stage that is not
    // lossless still reads "Bit-perfect".
    const std::vector<Case> cases{
        {"header alone", {.bitPerfect = true}, "Bit-perfect", "checkmark.seal.fill", {}, {}},
        {"one stage has no connector",
         {.bitPerfect = true, .stages = {{"source", "FLAC", "16/44.1", true}}},
         "Bit-perfect",
         "checkmark.seal.fill",
         {row("SOURCE", "waveform", "FLAC", "16/44.1", true, false)},
         {}},
        {"verdict and marks are independent",
         {.bitPerfect = true,
          .stages = {{"decoder", "libFLAC", "", true},
                     {"dsp", "Room", "Convolution\nsecond line", false},
                     {"device", "USB DAC", "hw:1,0", true}}},
         "Bit-perfect",
         "checkmark.seal.fill",
         {row("DECODE", "cpu", "libFLAC", "", true, true),
          row("DSP", "circle", "Room", "Convolution\nsecond line", false, true),
          row("DEVICE", "speaker.fill", "USB DAC", "hw:1,0", true, false)},
         {}},
        {"not bit-perfect with reasons in order",
         {.bitPerfect = false,
          .stages = {{"processing", "libsoxr VHQ", "96 kHz to 48 kHz", false}},
          .reasons = {"Resampled to 48 kHz", "Volume below 100%"}},
         "Not bit-perfect",
         "exclamationmark.triangle.fill",
         {row("PROCESSING", "slider.horizontal.3", "libsoxr VHQ", "96 kHz to 48 kHz", false,
              false)},
         {"Resampled to 48 kHz", "Volume below 100%"}},
    };
    // EXPECT lets the other fields and cases run after a mismatch, and the name tells which case
    // failed.
    for (const auto& c : cases) {
        const SignalPathCardLayout layout = layOutSignalPathCard(c.content);
        EXPECT_EQ(layout.bitPerfect, c.content.bitPerfect) << c.name;
        EXPECT_EQ(layout.verdict, c.verdict) << c.name;
        EXPECT_EQ(layout.verdictIcon, c.verdictIcon) << c.name;
        EXPECT_EQ(layout.rows, c.rows) << c.name;
        EXPECT_EQ(layout.reasons, c.reasons) << c.name;
    }
}

// Two nodes are the fewest that give both a row with a connector below it and a last row without
// one.
playback::SignalPath enginePath() {
    playback::SignalPath path;
    path.bitPerfect = false;
    path.nodes = {{"source", "FLAC", "24/96", true}, {"output", "ALSA", "shared", false}};
    path.reasons = {"Shared mode: the system can mix other sounds in"};
    return path;
}

TEST(SignalPathCardContent, CopiesTheEnginesPathNodeByNode) {
    const SignalPathCardContent expected{
        .bitPerfect = false,
        .stages = {{"source", "FLAC", "24/96", true}, {"output", "ALSA", "shared", false}},
        .reasons = {"Shared mode: the system can mix other sounds in"}};
    EXPECT_EQ(signalPathCardContent(enginePath()), expected);
}

TEST(SignalPathCardContent, PropertiesForTheQmlCardLayOutAsTheContent) {
    const QVariantMap properties = signalPathCardProperties(enginePath());
    // A key missing from the map gives an invalid QVariant, which reads as false or as an empty
    // list instead of failing; the row count and the reasons checked below would then differ.
    const QVariantMap layout = SignalPathLayout::of(properties.value("bitPerfect").toBool(),
                                                    properties.value("stages").toList(),
                                                    properties.value("reasons").toStringList());
    EXPECT_FALSE(layout.value("bitPerfect").toBool());
    EXPECT_EQ(layout.value("verdict").toString(), "Not bit-perfect");
    const QVariantList rows = layout.value("rows").toList();
    // ASSERT ends the test here on a wrong count, since rows[1] below would otherwise reach past
    // the end of the list.
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap output = rows[1].toMap();
    EXPECT_EQ(output.value("caption").toString(), "OUTPUT");
    EXPECT_EQ(output.value("icon").toString(), "point.3.connected.trianglepath.dotted");
    EXPECT_EQ(output.value("title").toString(), "ALSA");
    EXPECT_EQ(output.value("detail").toString(), "shared");
    EXPECT_FALSE(output.value("lossless").toBool());
    EXPECT_FALSE(output.value("connectorBelow").toBool());
    EXPECT_TRUE(rows[0].toMap().value("connectorBelow").toBool());
    EXPECT_EQ(layout.value("reasons").toStringList(),
              QStringList{"Shared mode: the system can mix other sounds in"});
}

}  // namespace
}  // namespace quillet::ui
