#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/PlaybackKit/output/audio_system.hpp"
#include "app/PlaybackKit/output/device_calls.hpp"

namespace quillet::playback {

// The audio layer over ALSA. The first device is "System Default", uid "default": ALSA's
// `default` PCM, which a desktop routes to its sound server (PipeWire or PulseAudio); it is
// listed even on a machine without sound cards, is always shared, and plays at the rate its path
// runs (the engine resamples to it when that is not the source's). Then come the playback PCM
// devices of the sound cards, named by the uid "hw:CARD=<card id>,DEV=<n>", which survives
// reboots and re-plugging. Exclusive access is holding that `hw:` device open: nothing (no dmix,
// plug, PipeWire) stands between the samples and the converter, and the stream writes the
// device's own integer layout. Shared mode plays a card through plug over dmix, at the rate dmix
// runs. A card has no nominal rate of its own until one is set; the rate and physical format set
// here are applied when a stream opens. A shared path (System Default included) is described by
// the format its last opened stream negotiated at the device end of its chain.
//
// A sound server may stop answering: no lock of this class is ever held across a call into a
// device, so a query never waits for a device that another thread opens; a shared path's rates are
// read on a helper and waited for a bounded time; a stream that does not open within the open
// limit fails with -ETIMEDOUT ("open"), and its streams keep the same limits (DeviceCalls). While
// an earlier call into a device has not returned, a new open of it fails at once the same way.
class AlsaAudioSystem final : public AudioSystem {
  public:
    explicit AlsaAudioSystem(DeviceCalls::Limits limits = {});
    ~AlsaAudioSystem() override;

    // From now on no call waits longer than `limit` for a device (on quit).
    void shortenDeviceWaits(std::chrono::milliseconds limit);

    std::vector<DeviceListing> devices() override;
    std::optional<DeviceId> defaultOutputDevice() override;
    bool isAlive(DeviceId device) override;
    std::optional<double> nominalSampleRate(DeviceId device) override;
    bool writeNominalSampleRate(DeviceId device, double rate) override;
    std::vector<RateRange> availableSampleRates(DeviceId device) override;
    bool hasOutputStream(DeviceId device) override;
    std::optional<StreamFormat> physicalFormat(DeviceId device) override;
    std::vector<RangedStreamFormat> availablePhysicalFormats(DeviceId device) override;
    void writePhysicalFormat(DeviceId device, const StreamFormat& format) override;
    int exclusiveOwner(DeviceId device) override;
    void writeExclusiveOwner(DeviceId device, int pid) override;
    bool hasVolume(DeviceId device, int element) override;
    bool isVolumeSettable(DeviceId device, int element) override;
    std::optional<float> volume(DeviceId device, int element) override;
    void writeVolume(DeviceId device, int element, float value) override;
    std::expected<std::unique_ptr<OutputStream>, StreamFailure> openStream(
        DeviceId device, const ClientFormat& format, RenderCallback render, void* context) override;
    Clock& clock() override;
    int processId() override;

  private:
    struct DeviceState;
    struct RatesProbe;
    DeviceState* state(DeviceId device);  // with `mutex_` held
    // A copy of what is known of the device, taken under `mutex_`, to call the device with.
    std::optional<DeviceState> snapshot(DeviceId device);
    std::vector<RateRange> sharedRates(const DeviceState& known);
    DeviceId idFor(const std::string& cardId, int device);  // with `mutex_` held

    std::shared_ptr<DeviceCalls> calls_;  // the devices' own are made from it
    // Guards the device states; never held across a call into a device.
    std::mutex mutex_;
    std::map<DeviceId, std::unique_ptr<DeviceState>> states_;
    DeviceId nextId_ = 1;
    DeviceId systemDefault_ = 0;
};

}  // namespace quillet::playback
