/*
 * Checks how AudioDevice takes and releases exclusive access, switches rate and physical format,
 * and sets the volume, against a fake audio system. Each test describes a device by its fake's
 * fields, adds it through the fixture and calls the real operations on it. The outcome is judged
 * by the returned value and by the fake's write counters, which show whether the hardware would
 * have been touched. Waits are measured on the fixture's manual clock, the same one the fake
 * system is built with.
 */
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::FakeVolume;
using testing::floatFormat;
using testing::integerFormat;
using testing::ManualClock;

// Holds one fake system per test and remembers the device added last.
class DeviceControlTest : public ::testing::Test {
  protected:
    // Overwrites uid, name and transport of the given device; the counter keeps the uids distinct,
    // so the lookup by uid finds the device just added.
    AudioDevice add(FakeDevice d) {
        d.uid = "dev" + std::to_string(++count);
        d.name = "Device";
        d.transportType = transport::kUSB;
        id = system.add(d);
        return *AudioDevice::withUID(system, *d.uid);
    }
    // Looks only at the device added last: after a second `add`, the first one's counters are out
    // of reach here. Call it again after each operation to see new counts.
    FakeDevice state() { return system.snapshot(id); }

    ManualClock clock;
    // Must stay declared after `clock`, which it takes in its constructor; members are built in
    // declaration order.
    FakeAudioSystem system{clock};
    DeviceId id = 0;
    int count = 0;
    const int self = static_cast<int>(::getpid());
};

TEST_F(DeviceControlTest, TakingHogModeOnAFreeDeviceWritesThisProcess) {
    const AudioDevice device = add({});
    EXPECT_EQ(device.hogModeOwner(), -1);
    EXPECT_TRUE(device.takeHogMode());
    EXPECT_TRUE(device.isHoggedByThisProcess());
    EXPECT_EQ(state().ownerWrites, 1);

    EXPECT_TRUE(device.takeHogMode()) << "already held";
    EXPECT_EQ(state().ownerWrites, 1) << "no second write";

    device.releaseHogMode();
    EXPECT_EQ(device.hogModeOwner(), -1);
}

// The owner is neither -1 nor this process, so taking fails before the write and releasing does
// nothing. The write counter shows that the holder was not disturbed.
TEST_F(DeviceControlTest, DeviceHeldByAnotherProcessIsLeftAlone) {
    FakeDevice held;
    held.exclusiveOwner = 4242;
    const AudioDevice device = add(held);
    EXPECT_FALSE(device.takeHogMode());
    device.releaseHogMode();
    EXPECT_EQ(device.hogModeOwner(), 4242);
    EXPECT_EQ(state().ownerWrites, 0);
}

// 44100 is the rate the default fake device already runs, so the call returns before its write.
TEST_F(DeviceControlTest, RateAlreadyRunningAnswersAtOnceWithoutAWrite) {
    const AudioDevice device = add({});
    EXPECT_TRUE(device.setNominalSampleRate(44100, 3));
    EXPECT_EQ(state().rateWrites, 0);
}

TEST_F(DeviceControlTest, RateSwitchWaitsForTheDeviceUntilTheTimeOut) {
    FakeDevice slow;
    // The new rate shows only 250 ms after the write, so the call has to poll; the upper bound of
    // 300 ms leaves room for a few polls of 10 ms.
    slow.rateSwitchDelay = 250ms;
    const AudioDevice device = add(slow);
    const auto before = clock.now();
    EXPECT_TRUE(device.setNominalSampleRate(48000, 3));
    EXPECT_GE(clock.now() - before, 250ms);
    EXPECT_LT(clock.now() - before, 300ms) << "polls every 10 ms";

    // The device runs at 48000 by now, so 44100 does need a write; with no time left the rate is
    // not read again and the call reports failure.
    EXPECT_FALSE(device.setNominalSampleRate(44100, 0)) << "a time-out of 0 after the write";
    FakeDevice stuck;
    stuck.ignoresRateWrites = true;
    const AudioDevice other = add(stuck);
    const auto start = clock.now();
    // The write is accepted but the rate stays as it was, so the whole time-out of 3 s passes
    // before the failure.
    EXPECT_FALSE(other.setNominalSampleRate(48000, 3));
    EXPECT_GE(clock.now() - start, 3s);
    FakeDevice refusing;
    refusing.refusesRateWrites = true;
    // A refused write fails by itself, whatever the time-out.
    EXPECT_FALSE(add(refusing).setNominalSampleRate(48000, 3));
}

TEST_F(DeviceControlTest, RateInsideAContinuousRangeIsTaken) {
    FakeDevice any;
    any.rates = {{8000, 384000}};
    EXPECT_TRUE(add(any).setNominalSampleRate(96000, 3));
}

TEST_F(DeviceControlTest, AvailableFormatsAreThoseWhoseRangeHoldsTheRate) {
    FakeDevice d;
    // 48000 lies on the upper edge of the first range, which counts as inside; the second range
    // holds 96000 alone.
    d.physicalFormats = {{integerFormat(16), 44100, 48000}, {integerFormat(24), 96000, 96000}};
    const AudioDevice device = add(d);
    const auto formats = device.availablePhysicalFormats(48000);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].bitsPerChannel, 16);
    EXPECT_EQ(formats[0].sampleRate, 48000) << "the rate is filled in";
}

TEST_F(DeviceControlTest, BestFormatIsTheFirstDeepestIntegerOne) {
    FakeDevice d;
    StreamFormat second = integerFormat(24);
    // Makes the second 24-bit format differ from the first at equal depth, so the comparison below
    // can tell which of the two was chosen.
    second.bytesPerSample = 3;
    d.physicalFormats = {{integerFormat(16), 44100, 44100},
                         {integerFormat(24), 44100, 44100},
                         {floatFormat(), 44100, 44100},
                         {second, 44100, 44100}};
    // A float format is never good enough to keep, which forces the one write expected below.
    d.physicalFormat = floatFormat();
    const AudioDevice device = add(d);
    const auto chosen = device.setBestPhysicalFormat(44100);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, integerFormat(24));
    EXPECT_EQ(state().formatWrites, 1) << "a float format is switched";
}

// Three devices that end on the format they started with: one offers no integer format, one
// already runs the best one, and one ignores the write. Each `add` moves `state()` on to the new
// device, so the counters do not mix.
TEST_F(DeviceControlTest, BestFormatKeepsAGoodCurrentFormatAndNeverChoosesFloat) {
    FakeDevice floats;
    floats.physicalFormats = {{floatFormat(), 44100, 44100}};
    floats.physicalFormat = integerFormat(16);
    EXPECT_EQ(add(floats).setBestPhysicalFormat(44100), integerFormat(16));
    EXPECT_EQ(state().formatWrites, 0);

    FakeDevice deep;
    deep.physicalFormats = {{integerFormat(16), 44100, 44100}, {integerFormat(24), 44100, 44100}};
    deep.physicalFormat = integerFormat(24);
    EXPECT_EQ(add(deep).setBestPhysicalFormat(44100), integerFormat(24));
    EXPECT_EQ(state().formatWrites, 0) << "already 24-bit integer at the rate";

    FakeDevice stubborn;
    stubborn.physicalFormats = {{integerFormat(24), 44100, 44100}};
    stubborn.physicalFormat = integerFormat(16);
    stubborn.ignoresFormatWrites = true;
    const auto before = clock.now();
    // The answer is the 16-bit format still running, not the 24-bit one that was asked for, and it
    // comes only after the confirmation time.
    EXPECT_EQ(add(stubborn).setBestPhysicalFormat(44100), integerFormat(16));
    EXPECT_GE(clock.now() - before, 1s) << "confirmation waits up to a second";
}

TEST_F(DeviceControlTest, VolumeIsClampedAndWrittenToEveryElement) {
    FakeDevice perChannel;
    // Different starting values show that the volume is read from element 1.
    perChannel.volumes = {{1, FakeVolume{true, 0.25f}}, {2, FakeVolume{true, 0.75f}}};
    const AudioDevice device = add(perChannel);
    EXPECT_EQ(device.volumeElements(), (std::vector<int>{1, 2}));
    EXPECT_EQ(device.hardwareVolume(), 0.25f);
    device.setHardwareVolume(1.5f);
    EXPECT_EQ(state().volumeWrites, (std::vector<std::pair<int, float>>{{1, 1.0f}, {2, 1.0f}}));
    device.setHardwareVolume(-0.2f);
    EXPECT_EQ(device.hardwareVolume(), 0.0f);
    device.setHardwareVolume(std::nullopt);
    // Two clamped settings on two elements make four writes; the call without a value adds none.
    EXPECT_EQ(state().volumeWrites.size(), 4u);
}

TEST_F(DeviceControlTest, VolumeElementsNeedASettableMainOrBothChannels) {
    FakeDevice main;
    // All three elements can be set here, and still only element 0 is used, so the gain is not
    // applied twice.
    main.volumes = {{0, FakeVolume{}}, {1, FakeVolume{}}, {2, FakeVolume{}}};
    EXPECT_EQ(add(main).volumeElements(), (std::vector<int>{0}));
    FakeDevice oneChannel;
    // Element 1 without element 2 counts as no hardware volume at all.
    oneChannel.volumes = {{1, FakeVolume{}}};
    const AudioDevice device = add(oneChannel);
    EXPECT_TRUE(device.volumeElements().empty());
    EXPECT_FALSE(device.hasSettableHardwareVolume());
    EXPECT_FALSE(device.hardwareVolume().has_value());
    FakeDevice readOnly;
    // The element exists but cannot be set, which rules it out just as a missing one would.
    readOnly.volumes = {{0, FakeVolume{false}}};
    EXPECT_FALSE(add(readOnly).hasSettableHardwareVolume());
}

}  // namespace
}  // namespace quillet::playback
