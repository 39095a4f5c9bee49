/*
 * Exercises device listing, lookup, transport labels, rate and format queries, hardware volume
 * detection and equality against a fake audio system. Each test describes devices as plain data,
 * adds them to the fixture's system and reads them back through AudioDevice. Indexes into the
 * resulting lists rely on devices coming back in the order they were added.
 */
#include "app/PlaybackKit/output/audio_device.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {
namespace {

using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::FakeVolume;
using testing::ManualClock;

// Fills only the identity fields and leaves the rest at the fake's defaults. Those defaults must
// include an output channel, or the tests that list such a device would find nothing.
FakeDevice device(std::string uid, std::string name, std::uint32_t transportType) {
    FakeDevice d;
    d.uid = std::move(uid);
    d.name = std::move(name);
    d.transportType = transportType;
    return d;
}

class AudioDeviceTest : public ::testing::Test {
  protected:
    // Declared before the system, which takes it at construction: members are built in this order
    // and destroyed in reverse.
    ManualClock clock;
    FakeAudioSystem system{clock};
};

TEST_F(AudioDeviceTest, OnlyDevicesWithOutputChannelsAreListed) {
    FakeDevice microphone = device("mic", "Microphone", transport::kUSB);
    microphone.outputChannels = 0;
    const DeviceId mic = system.add(microphone);
    system.add(device("dac", "USB Audio DAC", transport::kUSB));
    // The default is deliberately the microphone, which the listing drops for its 0 output
    // channels. The system does report a default id here, so the empty result comes from the
    // search and not from a missing default.
    system.setDefault(mic);

    const auto listed = AudioDevice::outputDevices(system);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].uid(), "dac");
    EXPECT_FALSE(AudioDevice::defaultOutput(system).has_value())
        << "the default never names a device without outputs";
}

// The device is added with no identity fields set, so each value expected here is a fallback.
// Transport 0 is then labelled like any other code without a label of its own.
TEST_F(AudioDeviceTest, UnreadableNameUidAndTransportGetDefaults) {
    FakeDevice anonymous;
    system.add(anonymous);
    const auto listed = AudioDevice::outputDevices(system);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name(), "Unknown");
    EXPECT_EQ(listed[0].uid(), "");
    EXPECT_EQ(listed[0].transportType(), 0u);
    EXPECT_EQ(listed[0].transportName(), "Other");
}

TEST_F(AudioDeviceTest, LookupByNameIgnoresCaseButUidMustMatchExactly) {
    system.add(device("built-in", "Speakers", transport::kBuiltIn));
    const DeviceId dac = system.add(device("hw:CARD=DAC,DEV=0", "USB Audio DAC", transport::kUSB));
    system.setDefault(dac);

    // The lower-case text matches the start of "USB Audio DAC", while the built-in device listed
    // before it doesn't contain it.
    EXPECT_EQ(AudioDevice::named(system, "usb")->uid(), "hw:CARD=DAC,DEV=0");
    EXPECT_EQ(AudioDevice::withUID(system, "hw:CARD=DAC,DEV=0")->name(), "USB Audio DAC");
    // Differs from the stored uid only in the case of "hw", which is enough to miss.
    EXPECT_FALSE(AudioDevice::withUID(system, "HW:CARD=DAC,DEV=0").has_value());
    EXPECT_FALSE(AudioDevice::named(system, "hdmi").has_value());
    EXPECT_EQ(AudioDevice::defaultOutput(system)->id(), dac);
}

// Both Bluetooth codes share one label. FireWire, Thunderbolt and 0 pin the "Other" fallback, so
// giving one of them its own label means changing this table.
TEST_F(AudioDeviceTest, TransportLabels) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {transport::kAirPlay, "AirPlay"},
        {transport::kBluetooth, "Bluetooth"},
        {transport::kBluetoothLE, "Bluetooth"},
        {transport::kBuiltIn, "Built-in"},
        {transport::kDisplayPort, "DisplayPort"},
        {transport::kHDMI, "HDMI"},
        {transport::kUSB, "USB"},
        {transport::kVirtual, "Virtual"},
        {transport::kFireWire, "Other"},
        {transport::kThunderbolt, "Other"},
        {0, "Other"}};
    for (const auto& [code, label] : cases)
        EXPECT_EQ(transportName(code), label) << label;
}

TEST_F(AudioDeviceTest, RatesAreTheLowerEndOfEachRange) {
    FakeDevice d = device("dac", "DAC", transport::kUSB);
    d.rates = {{44100, 48000}, {88200, 96000}};
    system.add(d);
    const AudioDevice dac = AudioDevice::outputDevices(system)[0];
    // The upper ends, 48000 and 96000, must not appear when no source rate is given.
    EXPECT_EQ(dac.availableSampleRates(), (std::vector<double>{44100, 88200}));
}

// A device that runs any rate of a continuous range offers the source's own rate, so the source
// is not resampled to the range's lower end.
TEST_F(AudioDeviceTest, SourceRateInsideAContinuousRangeIsAvailable) {
    FakeDevice d = device("dac", "DAC", transport::kUSB);
    // One wide range sits among discrete rates, and 705600 comes before 96000 so that sorting the
    // result would fail the test.
    d.rates = {{8000, 8000}, {11025, 384000}, {705600, 705600}, {96000, 96000}};
    system.add(d);
    const AudioDevice dac = AudioDevice::outputDevices(system)[0];
    // 44100 is inside 11025 to 384000, so it follows 11025 directly instead of going to the end.
    EXPECT_EQ(dac.availableSampleRates(44100),
              (std::vector<double>{8000, 11025, 44100, 705600, 96000}));
    // 96000 is inside the wide range too, but the last entry already offers it. A check made only
    // while walking the list would reach the wide range first and add it twice.
    EXPECT_EQ(dac.availableSampleRates(96000), (std::vector<double>{8000, 11025, 705600, 96000}))
        << "a rate offered on its own is not added twice";
    // 500000 is above the wide range's end and equals no discrete rate, so the list stays as it
    // was.
    EXPECT_EQ(dac.availableSampleRates(500000), (std::vector<double>{8000, 11025, 705600, 96000}));
}

TEST_F(AudioDeviceTest, RateAndPhysicalFormatQueries) {
    FakeDevice d = device("dac", "DAC", transport::kUSB);
    d.nominalRate = 96000;
    d.physicalFormat = testing::integerFormat(24, 96000);
    const DeviceId dacId = system.add(d);
    FakeDevice silent = device("none", "No stream", transport::kHDMI);
    silent.hasOutputStream = false;
    // The format is set although there is no stream, so the empty result below proves that the
    // stream check comes first.
    silent.physicalFormat = testing::integerFormat(16);
    silent.nominalRate.reset();
    system.add(silent);

    const auto listed = AudioDevice::outputDevices(system);
    EXPECT_EQ(listed[0].nominalSampleRate(), 96000);
    EXPECT_EQ(listed[0].physicalFormat()->formatDescription(), "24-bit integer");
    EXPECT_EQ(testing::floatFormat().formatDescription(), "32-bit float");
    EXPECT_FALSE(listed[1].physicalFormat().has_value());
    EXPECT_EQ(listed[1].nominalSampleRate(), 0);
    EXPECT_TRUE(listed[0].isAlive());

    // The list was taken before the unplugging. The old value reports the loss because it asks the
    // system again, and a new lookup no longer finds the device.
    system.unplug(dacId);
    EXPECT_FALSE(listed[0].isAlive());
    EXPECT_FALSE(AudioDevice::withUID(system, "dac").has_value());
}

// The three devices have a control on element 0, 1 and 2 respectively. Element 2 alone doesn't
// count.
TEST_F(AudioDeviceTest, HardwareVolumeExistsOnElementZeroOrOne) {
    FakeDevice main = device("a", "A", transport::kUSB);
    main.volumes[0] = FakeVolume{false};
    FakeDevice channel = device("b", "B", transport::kUSB);
    channel.volumes[1] = FakeVolume{false};
    FakeDevice second = device("c", "C", transport::kUSB);
    second.volumes[2] = FakeVolume{};
    system.add(main);
    system.add(channel);
    system.add(second);
    const auto listed = AudioDevice::outputDevices(system);
    EXPECT_TRUE(listed[0].hasHardwareVolume());
    EXPECT_TRUE(listed[1].hasHardwareVolume());
    EXPECT_FALSE(listed[2].hasHardwareVolume());
}

TEST_F(AudioDeviceTest, EqualityAndHashCoverTheFourFields) {
    AudioDevice a(system, 1, "u", "n", transport::kUSB);
    EXPECT_EQ(a, AudioDevice(system, 1, "u", "n", transport::kUSB));
    EXPECT_NE(a, AudioDevice(system, 2, "u", "n", transport::kUSB));
    EXPECT_NE(a, AudioDevice(system, 1, "u", "n", transport::kHDMI));
    // The two entries are separate but equal objects; they collapse into one only if the hash
    // agrees with operator==.
    std::unordered_set<AudioDevice> set{a, AudioDevice(system, 1, "u", "n", transport::kUSB)};
    EXPECT_EQ(set.size(), 1u);
}

}  // namespace
}  // namespace quillet::playback
