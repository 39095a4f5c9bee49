#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/PlaybackKit/output/audio_system.hpp"
#include "app/PlaybackKit/output/stream_format.hpp"

namespace quillet::playback {

// One output device: its id, persistent uid, display name and transport, with the queries and
// controls the engine asks of it. A small value, copied freely; it refers to the audio system it
// came from, which must outlive it. Nothing is cached: every query asks the system at the moment
// of the call, and failed queries give a default (none, an empty list, 0, false). The controls
// block while they poll and belong on the control side, never on the render thread.
class AudioDevice {
  public:
    AudioDevice(AudioSystem& system, DeviceId id, std::string uid, std::string name,
                std::uint32_t transportType);

    // Devices with at least one output channel, in the system's order.
    static std::vector<AudioDevice> outputDevices(AudioSystem& system);
    static std::optional<AudioDevice> defaultOutput(AudioSystem& system);
    // Exact, case-sensitive match of the uid.
    static std::optional<AudioDevice> withUID(AudioSystem& system, std::string_view uid);
    // First device whose name contains the text, compared without regard to case.
    static std::optional<AudioDevice> named(AudioSystem& system, std::string_view text);

    DeviceId id() const { return id_; }
    const std::string& uid() const { return uid_; }    // empty when the system gives none
    const std::string& name() const { return name_; }  // "Unknown" when the system gives none
    std::uint32_t transportType() const { return transportType_; }
    AudioSystem& system() const { return *system_; }

    bool isAlive() const;
    std::string transportName() const;
    double nominalSampleRate() const;  // 0 when unreadable
    // The lower end of each offered range, in the system's order.
    std::vector<double> availableSampleRates() const;
    // The same, plus `sourceRate` itself (at the place of its range) when it lies inside a
    // continuous range, so a device that runs any rate in a range is offered the source's own.
    std::vector<double> availableSampleRates(double sourceRate) const;
    std::optional<StreamFormat> physicalFormat() const;
    // A volume control exists on element 0 or 1, settable or not.
    bool hasHardwareVolume() const;

    // Exclusive access, held by the process until released.
    int hogModeOwner() const;
    bool isHoggedByThisProcess() const;
    bool takeHogMode() const;
    void releaseHogMode() const;

    // True when the device runs at `rate` afterwards; polls every 10 ms up to the time-out.
    bool setNominalSampleRate(double rate, double timeoutSeconds) const;
    // Offered formats whose rate range holds `rate`, with that rate filled in.
    std::vector<StreamFormat> availablePhysicalFormats(double rate) const;
    // Switches to the deepest integer format offered at the rate (never a float one) and returns
    // the physical format afterwards.
    std::optional<StreamFormat> setBestPhysicalFormat(double rate) const;

    // [0], or [1, 2] for a per-channel control, or empty; only settable controls count.
    std::vector<int> volumeElements() const;
    bool hasSettableHardwareVolume() const { return !volumeElements().empty(); }
    std::optional<float> hardwareVolume() const;
    // Clamped to 0 ... 1 and written to every volume element; none writes nothing.
    void setHardwareVolume(std::optional<float> volume) const;

    // Equal when id, uid, name and transport are equal.
    bool operator==(const AudioDevice& other) const;

  private:
    AudioSystem* system_;
    DeviceId id_;
    std::string uid_;
    std::string name_;
    std::uint32_t transportType_;
};

}  // namespace quillet::playback

template <>
struct std::hash<quillet::playback::AudioDevice> {
    std::size_t operator()(const quillet::playback::AudioDevice& device) const noexcept;
};
