/*
 * Checks the volume policy, the text form of VolumeControl and the reading of a route from a
 * device. The policy cases use hand-built routes and need no audio system. The OutputRouteTest
 * cases register a FakeDevice with a fake system, look it up as an AudioDevice and read the route
 * from that.
 */
#include "app/PlaybackKit/output/output_route.hpp"

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {
namespace {

using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::FakeVolume;
using testing::ManualClock;

// Sets only the two fields the policy reads; the rest keep their defaults.
OutputRoute route(std::string transport, bool hardwareVolume) {
    OutputRoute r;
    r.transport = std::move(transport);
    r.hasHardwareVolume = hardwareVolume;
    return r;
}

TEST(VolumePolicy, DefaultsFollowTheTransport) {
    struct Case {
        std::string transport;
        bool hardwareVolume;
        VolumeControl control;
        bool replayGain;
        bool exclusive;
        bool dac;
    };
    // USB appears with and without hardware volume: that changes the control from fixed to
    // hardware, while ReplayGain stays off and exclusive use stays on, since both follow from the
    // transport alone.
    const std::vector<Case> cases = {
        {"USB", false, VolumeControl::fixed, false, true, true},
        {"USB", true, VolumeControl::hardware, false, true, true},
        {"Built-in", true, VolumeControl::hardware, true, false, false},
        {"HDMI", false, VolumeControl::digital, true, true, false},
        {"DisplayPort", false, VolumeControl::digital, true, true, false},
        {"Virtual", false, VolumeControl::fixed, false, true, true},
        {"Line out", false, VolumeControl::fixed, false, true, true},
        {"Bluetooth", false, VolumeControl::digital, true, false, false},
        {"AirPlay", false, VolumeControl::digital, true, false, false},
        {"usb", false, VolumeControl::digital, true, false, false},  // labels compare exactly
    };
    for (const Case& c : cases) {
        const OutputRoute r = route(c.transport, c.hardwareVolume);
        // The label is streamed into each check because a failure inside the loop would not
        // otherwise tell which row it came from.
        EXPECT_EQ(VolumePolicy::defaultControl(r), c.control) << c.transport;
        EXPECT_EQ(VolumePolicy::defaultReplayGain(r), c.replayGain) << c.transport;
        EXPECT_EQ(VolumePolicy::supportsExclusive(r), c.exclusive) << c.transport;
        EXPECT_EQ(VolumePolicy::isDAC(r), c.dac) << c.transport;
    }
    EXPECT_TRUE(route("AirPlay", false).isAirPlay());
    EXPECT_FALSE(route("Bluetooth", false).isAirPlay());
}

// The array order is pinned by index, so reordering kAllVolumeControls fails here. "Fixed" with a
// capital must be refused.
TEST(VolumeControl, TextsRoundTripInDeclarationOrder) {
    EXPECT_EQ(toString(kAllVolumeControls[0]), "hardware");
    EXPECT_EQ(toString(kAllVolumeControls[1]), "digital");
    EXPECT_EQ(toString(kAllVolumeControls[2]), "fixed");
    EXPECT_EQ(volumeControlFromString("fixed"), VolumeControl::fixed);
    EXPECT_FALSE(volumeControlFromString("Fixed").has_value());
}

class OutputRouteTest : public ::testing::Test {
  protected:
    // Takes the device by value, so the caller's FakeDevice is unchanged and can be added again.
    // The uid comes from the number of devices before the add: the first is "dev0", the next
    // "dev1", which keeps the lookup by uid unambiguous.
    AudioDevice add(FakeDevice d) {
        d.uid = "dev" + std::to_string(system.devices().size());
        d.name = "Device";
        system.add(d);
        return *AudioDevice::withUID(system, *d.uid);
    }
    ManualClock clock;
    FakeAudioSystem system{clock};
};

TEST_F(OutputRouteTest, RouteOfADeviceReadsItNow) {
    FakeDevice dac;
    dac.transportType = transport::kUSB;
    dac.nominalRate = 96000;
    dac.physicalFormat = testing::integerFormat(24, 96000);
    dac.volumes = {{0, FakeVolume{}}};
    const OutputRoute r = OutputRoute::of(add(dac));
    // The defaulted comparison covers every field, in declaration order. The uid is "dev0" because
    // this is the first add; the two checks below register further copies of the same device.
    EXPECT_EQ(r, (OutputRoute{"dev0", "Device", "USB", true, 96000, "24-bit integer", 24, false}));
    EXPECT_EQ(VolumePolicy::defaultControl(add(dac)), VolumeControl::hardware);
    EXPECT_FALSE(VolumePolicy::defaultReplayGain(add(dac)));
}

// A control on channel 1 alone makes hasHardwareVolume true on the device, yet the route reports
// none, because the route asks for a settable volume. Were it to use the looser query, the default
// control would become hardware.
TEST_F(OutputRouteTest, VolumeOnTheFirstChannelOnlyIsNoRouteVolume) {
    FakeDevice d;
    d.transportType = transport::kBuiltIn;
    d.volumes = {{1, FakeVolume{}}};
    const AudioDevice device = add(d);
    EXPECT_TRUE(device.hasHardwareVolume());
    EXPECT_FALSE(OutputRoute::of(device).hasHardwareVolume);
}

TEST_F(OutputRouteTest, DeviceWithoutAStreamHasNoPhysicalFormat) {
    FakeDevice d;
    d.hasOutputStream = false;
    // A float format is set on purpose: physicalIsFloat must still come out false, which shows
    // that nothing is taken from it when there is no output stream.
    d.physicalFormat = testing::floatFormat();
    d.nominalRate.reset();
    const OutputRoute r = OutputRoute::of(add(d));
    EXPECT_FALSE(r.physicalFormat.has_value());
    EXPECT_FALSE(r.physicalBits.has_value());
    EXPECT_FALSE(r.physicalIsFloat);
    EXPECT_EQ(r.sampleRate, 0);
    // No transport type was set on the fake, and its default has no label of its own.
    EXPECT_EQ(r.transport, "Other");
}

}  // namespace
}  // namespace quillet::playback
