#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/PlaybackKit/output/audio_system.hpp"
#include "app/PlaybackKit/output/manual_clock_fixture.hpp"

namespace quillet::playback::testing {

struct FakeVolume {
    bool settable = true;
    float value = 0.5f;
};

// A scriptable device. Fields set before the test are what the device offers; the counters at
// the end record what the code under test did to it.
struct FakeDevice {
    std::optional<std::string> uid;
    std::optional<std::string> name;
    std::optional<std::uint32_t> transportType;
    int outputChannels = 2;
    bool alive = true;

    std::optional<double> nominalRate = 44100.0;
    std::vector<RateRange> rates = {{44100.0, 44100.0}, {48000.0, 48000.0}};
    bool refusesRateWrites = false;  // the write itself fails
    bool ignoresRateWrites = false;  // the write succeeds but the device never switches
    Clock::Duration rateSwitchDelay{};

    bool hasOutputStream = true;
    std::optional<StreamFormat> physicalFormat;
    std::vector<RangedStreamFormat> physicalFormats;
    bool ignoresFormatWrites = false;

    int exclusiveOwner = -1;
    std::map<int, FakeVolume> volumes;  // by element

    std::optional<StreamFailure> openFailure;
    std::optional<StreamFailure> startFailure;
    // A started stream that has rendered this many frames stops taking audio: it fails with
    // {-EIO, "write"} and renders nothing more (a sound server that went away).
    std::optional<std::uint64_t> failAfterFrames;
    // What a paused stream answers when it is resumed, instead of starting again.
    std::optional<StreamFailure> resumeFailure;
    // What a stream answers for its delay (frames rendered but not heard); none: 0. Called with
    // no lock of the system held, on the thread that asks.
    std::function<std::int64_t()> delay;

    int rateWrites = 0;
    int formatWrites = 0;
    int ownerWrites = 0;
    int streamStarts = 0;
    int streamStops = 0;
    std::vector<std::pair<int, float>> volumeWrites;

    // Pending rate switch.
    std::optional<double> pendingRate;
    Clock::TimePoint switchAt{};
};

// Integer formats at the given bit depths, plus one float format, each over `ranges`.
std::vector<RangedStreamFormat> integerFormats(std::initializer_list<int> bits,
                                               std::initializer_list<RateRange> ranges);
StreamFormat integerFormat(int bits, double rate = 44100.0);
StreamFormat floatFormat(double rate = 44100.0);

// An audio system of scripted devices, driven by a manual clock: whenever the clock moves, every
// started stream renders the whole periods that became due and appends them to its device's
// capture. Safe to use from several threads; the render callbacks run on the thread that moved
// the clock (or called `renderPeriods`).
class FakeAudioSystem final : public AudioSystem {
  public:
    explicit FakeAudioSystem(ManualClock& clock, std::size_t periodFrames = 512);
    ~FakeAudioSystem() override;

    // Adds a device and returns its id (ids start at 1, in the order added).
    DeviceId add(FakeDevice device);
    void setDefault(std::optional<DeviceId> device);
    // Unplugs: the device leaves the list and reads as not alive.
    void unplug(DeviceId device);
    // Runs `change` on the device's record under the system's lock.
    void edit(DeviceId device, const std::function<void(FakeDevice&)>& change);
    FakeDevice snapshot(DeviceId device);

    // The words the device played, in order, and the client format of its last stream.
    std::vector<std::uint32_t> capture(DeviceId device);
    std::optional<ClientFormat> streamFormat(DeviceId device);
    bool isStreaming(DeviceId device);
    // Renders `count` periods of every started stream of the device now.
    void renderPeriods(DeviceId device, std::size_t count);
    // Called right before (true) and after (false) every render callback.
    void onRender(std::function<void(bool entering)> observer);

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
    Clock& clock() override { return clock_; }
    int processId() override;

    struct Stream;

  private:
    friend struct Stream;
    FakeDevice* find(DeviceId device);  // with `mutex_` held
    void settle(FakeDevice& device);    // applies a due rate switch
    void renderDue();
    bool renderOne(Stream& stream);  // with `mutex_` held; false once the stream failed

    ManualClock& clock_;
    std::size_t periodFrames_;
    std::recursive_mutex mutex_;
    std::map<DeviceId, FakeDevice> devices_;
    std::vector<DeviceId> order_;
    std::optional<DeviceId> default_;
    std::vector<Stream*> streams_;
    std::map<DeviceId, std::vector<std::uint32_t>> captures_;
    std::map<DeviceId, ClientFormat> formats_;
    std::function<void(bool)> observer_;
    std::shared_ptr<bool> alive_;
};

}  // namespace quillet::playback::testing
