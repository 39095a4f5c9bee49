#include "app/PlaybackKit/output/alsa_audio_system.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/output_engine_error.hpp"

namespace quillet::playback {
namespace {

bool hasSoundCards() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/asound", error)) {
        if (entry.path().filename().string().starts_with("card")) return true;
    }
    return false;
}

// Machines without a sound card (CI, containers, this server) still have the system's default
// output, ALSA's `default` device, always shared; no card device is listed.
TEST(AlsaAudioSystem, WithoutSoundCardsOnlyTheSystemDefaultIsListed) {
    if (hasSoundCards()) GTEST_SKIP() << "this machine has a sound card";
    AlsaAudioSystem system;
    const auto devices = AudioDevice::outputDevices(system);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uid(), "default");
    EXPECT_EQ(devices[0].name(), "System Default");
    EXPECT_EQ(AudioDevice::defaultOutput(system), devices[0]);
    EXPECT_TRUE(devices[0].isAlive());
    EXPECT_EQ(devices[0].hogModeOwner(), -1);
    EXPECT_FALSE(AudioDevice::withUID(system, "hw:CARD=DAC,DEV=0").has_value());
    EXPECT_FALSE(system.openStream(99, {44100, 2, false}, nullptr, nullptr).has_value());
    EXPECT_EQ(OutputEngineError::noOutputDevice().description(), "no output device");
}

// Where cards exist, every device is a `hw:` device named by card id and device number, and
// lists its rates and integer formats.
TEST(AlsaAudioSystem, DevicesAreHardwareDevicesNamedByCardId) {
    if (!hasSoundCards()) GTEST_SKIP() << "this machine has no sound card";
    AlsaAudioSystem system;
    for (const AudioDevice& device : AudioDevice::outputDevices(system)) {
        if (device.uid() == "default") continue;
        EXPECT_TRUE(device.uid().starts_with("hw:CARD=")) << device.uid();
        EXPECT_NE(device.uid().find(",DEV="), std::string::npos) << device.uid();
        EXPECT_TRUE(device.isAlive());
        EXPECT_EQ(AudioDevice::withUID(system, device.uid())->id(), device.id());
    }
}

}  // namespace
}  // namespace quillet::playback
