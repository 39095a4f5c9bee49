// The Audio tab on this computer's player: the device picker, exclusive access, ReplayGain per
// device and the equaliser, each stored in the player's defaults at once.
#include "app/Quillet/settings/audio_settings_model.hpp"

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/Quillet/settings/settings_app_fixture.hpp"

namespace quillet::app {
namespace {

using playback::EQSettings;

// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here frees it.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

class AudioSettingsTest : public ::testing::Test {
  protected:
    // Reads the device list first, as opening the tab does, so every test starts with the
    // fixture's devices in the picker.
    AudioSettingsTest() { audio_.shown(); }

    // Opens the defaults file through a new object instead of asking the running player, so a
    // match shows that the change was stored and not just held in memory.
    std::optional<nlohmann::json> stored(const std::string& key) {
        return player::PlayerDefaults(app_.defaults.file()).value(key);
    }

    // Must come before the model, which keeps a reference into it.
    testing::SettingsApp app_;
    AudioSettingsModel audio_{app_.model()};
};

// The fixture's default output is the USB DAC, so it is the current device while the chosen
// position stays 0. Its own ReplayGain default is off, which the automatic label repeats.
TEST_F(AudioSettingsTest, WithoutAChosenDeviceTheSystemDefaultIsSelectedAndTitlesTheSection) {
    EXPECT_EQ(audio_.deviceLabels(),
              QStringList({"System Default", "USB DAC (USB)", "Built-in Speakers (Built-in)"}));
    EXPECT_EQ(audio_.deviceIndex(), 0);
    EXPECT_TRUE(audio_.hasCurrentDevice());
    EXPECT_EQ(audio_.currentDeviceName(), "USB DAC");
    EXPECT_EQ(audio_.replayGainLabels(), QStringList({"Automatic (off)", "On", "Off"}));
    EXPECT_EQ(audio_.replayGainIndex(), 0);
}

TEST_F(AudioSettingsTest, ChoosingADeviceStoresItsUidAndFollowsItsReplayGainDefault) {
    int notes = 0;
    QObject::connect(&audio_, &AudioSettingsModel::changed, [&] { ++notes; });
    audio_.setDeviceIndex(2);
    EXPECT_EQ(app_.player->deviceUID(), "speakers");
    EXPECT_EQ(stored("output.deviceUID"), nlohmann::json("speakers"));
    // At least one signal is required, not an exact number: one choice may notify more than once.
    EXPECT_GE(notes, 1);
    EXPECT_EQ(audio_.deviceIndex(), 2);
    EXPECT_EQ(audio_.currentDeviceName(), "Built-in Speakers");
    EXPECT_EQ(audio_.replayGainLabels()[0], "Automatic (on)");

    audio_.setDeviceIndex(0);
    EXPECT_EQ(app_.player->deviceUID(), std::nullopt);
    EXPECT_EQ(audio_.currentDeviceName(), "USB DAC");
    audio_.setDeviceIndex(7);  // not an option: nothing changes
    EXPECT_EQ(audio_.deviceIndex(), 0);
}

TEST_F(AudioSettingsTest, ReplayGainChoicesBelongToEachDevice) {
    audio_.setReplayGainIndex(1);  // On, for the USB converter
    EXPECT_EQ(audio_.replayGainIndex(), 1);
    EXPECT_EQ(app_.player->replayGainOverrides(), (std::map<std::string, bool>{{"usb", true}}));
    EXPECT_EQ(stored("output.replayGainOverrides"), (nlohmann::json{{"usb", true}}));

    audio_.setDeviceIndex(2);
    EXPECT_EQ(audio_.replayGainIndex(), 0);  // the speakers' own choice: automatic
    audio_.setReplayGainIndex(2);
    EXPECT_EQ(audio_.replayGainIndex(), 2);

    // Going back to the USB device finds its earlier "On" again, because overrides are kept by
    // device UID and switching does not clear them.
    audio_.setDeviceIndex(1);
    EXPECT_EQ(audio_.replayGainIndex(), 1);
    audio_.setReplayGainIndex(0);  // automatic removes the override
    EXPECT_EQ(audio_.replayGainIndex(), 0);
    EXPECT_EQ(audio_.replayGainLabels()[0], "Automatic (off)");
    // Only the USB entry is gone. The speakers keep their explicit false, which is not the same as
    // having no entry.
    EXPECT_EQ(app_.player->replayGainOverrides(),
              (std::map<std::string, bool>{{"speakers", false}}));
}

TEST_F(AudioSettingsTest, ExclusiveAccessIsStoredEvenForSharedOutputs) {
    audio_.setDeviceIndex(2);
    // Both values are written in turn, so turning it off has to store false rather than drop the
    // key.
    for (bool on : {false, true}) {
        audio_.setExclusive(on);
        EXPECT_EQ(audio_.exclusive(), on);
        EXPECT_EQ(stored("output.exclusive"), nlohmann::json(on));
    }
}

TEST_F(AudioSettingsTest, AChosenDeviceThatIsGoneKeepsItsUidAndEditsTheDefaultOutput) {
    audio_.setDeviceIndex(2);
    app_.audio.edit(app_.speakers, [](auto& device) { device.alive = false; });
    app_.audio.edit(app_.speakers, [](auto& device) { device.outputChannels = 0; });
    // The edits alone are not relied on to reach the model; showing the tab reads the devices
    // again.
    audio_.shown();
    EXPECT_EQ(audio_.deviceLabels(), QStringList({"System Default", "USB DAC (USB)"}));
    EXPECT_EQ(audio_.deviceIndex(), -1);
    EXPECT_EQ(app_.player->deviceUID(), "speakers");
    EXPECT_EQ(audio_.currentDeviceName(), "USB DAC");
    // The UID still names the speakers, yet the override lands on "usb": ReplayGain follows the
    // device in use, not the remembered choice.
    audio_.setReplayGainIndex(2);
    EXPECT_EQ(app_.player->replayGainOverrides(), (std::map<std::string, bool>{{"usb", false}}));
}

TEST_F(AudioSettingsTest, WithoutAnyDeviceTheDeviceSectionIsLeftOut) {
    app_.audio.setDefault(std::nullopt);
    // A device with no output channels is left out of the picker, so only the system default entry
    // remains.
    for (auto id : {app_.usb, app_.speakers})
        app_.audio.edit(id, [](auto& device) { device.outputChannels = 0; });
    audio_.shown();
    EXPECT_FALSE(audio_.hasCurrentDevice());
    EXPECT_EQ(audio_.deviceLabels(), QStringList({"System Default"}));
    audio_.setReplayGainIndex(1);  // nothing to set it for
    EXPECT_TRUE(app_.player->replayGainOverrides().empty());
}

TEST_F(AudioSettingsTest, DraggingAnEqualiserHandleTurnsItOnAndStoresEveryStep) {
    auto& eq = *audio_.eq();
    // The height has to be set before dragging, since it is what turns a pointer position into
    // decibels.
    eq.setGraphHeight(180);
    // `yOf` and the drag's own conversion are inverses: at height 180, 3 dB lies at 16 + 148 × 4 /
    // 14, about 58.3, and dragging there gives 3 dB again.
    eq.drag(0, eq_graph::yOf(3, 180));
    EXPECT_EQ(app_.player->eq(), EQSettings::make(true, 3, 0, 0));
    EXPECT_EQ(stored("output.eq"), playback::toJson(EQSettings::make(true, 3, 0, 0)));
    eq.drag(0, eq_graph::yOf(-1.5, 180));
    EXPECT_EQ(stored("output.eq"), playback::toJson(EQSettings::make(true, -1.5, 0, 0)));
    eq.endDrag();

    // A change made elsewhere shows in the editor.
    int curves = 0;
    QObject::connect(&eq, &EQEditorModel::curveChanged, [&] { ++curves; });
    // Set on the player directly, so the editor can learn of it only through the audio model's
    // forwarding.
    app_.player->setEQ(EQSettings::make(false, 0, 0, 2));
    EXPECT_GE(curves, 1);
    EXPECT_EQ(eq.gainTexts()[2], "+2.0 dB");
    EXPECT_FALSE(eq.enabled());
}

}  // namespace
}  // namespace quillet::app
