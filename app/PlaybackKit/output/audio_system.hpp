#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/PlaybackKit/output/stream_format.hpp"

namespace quillet::playback {

class Clock;

// The id of a device, valid while the device is present.
using DeviceId = std::uint32_t;

// The uid of the device that stands for the system's own default output (its sound server), where
// a backend lists one; players offer it as "System Default" rather than as one device among the
// others.
inline constexpr std::string_view kSystemDefaultUID = "default";

// One device as the backend lists it. A field the backend cannot read is absent.
struct DeviceListing {
    DeviceId id = 0;
    std::optional<std::string> uid;
    std::optional<std::string> name;
    std::optional<std::uint32_t> transportType;
    // Output channels of the device; 0 for a device with input only, or none readable.
    int outputChannels = 0;
};

// The format the render callback fills: interleaved 32-bit floats, or left-justified 32-bit
// signed integers.
struct ClientFormat {
    double sampleRate = 0.0;
    int channels = 2;
    bool integer32 = false;
};

// Fills `frames` frames of interleaved samples in the stream's client format. It runs on the
// backend's real-time thread and must neither block nor allocate. False when it holds the output
// back because it has nothing to play yet: the frames are silence, and a device that has not
// started yet is better not given them, so that it starts with the audio.
using RenderCallback = bool (*)(void* context, void* samples, std::size_t frames);

// A failed step of opening or starting an output stream, with the backend's status code.
struct StreamFailure {
    int status = -1;
    // "set device", "format", "callback", "initialize", "start", or "write" for a stream that
    // stopped taking audio after it started.
    std::string step;
    bool operator==(const StreamFailure&) const = default;
};

// A stream that plays what its render callback produces. Made by `AudioSystem::openStream`.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual std::expected<void, StreamFailure> start() = 0;
    // Synchronous: when it returns, no render callback is running or will run until `start`.
    // What the device still holds is dropped.
    virtual void stop() = 0;
    // Like `stop`, but what the device still holds is kept and heard first on `resume`.
    virtual void pause() { stop(); }
    virtual std::expected<void, StreamFailure> resume() { return start(); }
    // Ends the stream without waiting for its device, for one that stopped taking audio: when it
    // returns, no render callback runs or will run; the device is let go whenever it answers.
    virtual void release() { stop(); }

    // The rate the stream really runs at, when the device path chose another one than asked for
    // (a shared path at the system's own rate); none when it runs at the rate asked for.
    virtual std::optional<double> actualSampleRate() const { return std::nullopt; }
    // Frames rendered but not heard yet: those in the device's buffer, and a period being rendered
    // from before its render starts (so that a count of rendered frames read before this one never
    // takes it for heard).
    virtual std::int64_t delayFrames() const { return 0; }
    // Set once a started stream stops taking audio for good (the device went away, the sound
    // server restarted, or the device did not answer a call in time: -ETIMEDOUT with that call's
    // step): it renders nothing more. Any thread.
    virtual std::optional<StreamFailure> failure() const { return std::nullopt; }
};

// The platform audio layer: the read-only device queries and the operations that change a
// device. Queries never fail loudly: a failed one gives none, an empty list or false. Calls come
// from the control side (never from the render thread); implementations are safe to call from any
// thread.
class AudioSystem {
  public:
    virtual ~AudioSystem() = default;

    // Every device the system knows, in its own order, inputs included.
    virtual std::vector<DeviceListing> devices() = 0;
    virtual std::optional<DeviceId> defaultOutputDevice() = 0;
    virtual bool isAlive(DeviceId device) = 0;

    virtual std::optional<double> nominalSampleRate(DeviceId device) = 0;
    // Writes the nominal rate; false when the write is refused. The device may take time to run
    // at the new rate: read it back to know.
    virtual bool writeNominalSampleRate(DeviceId device, double rate) = 0;
    // Each range once, discrete rates with equal ends; empty when unreadable.
    virtual std::vector<RateRange> availableSampleRates(DeviceId device) = 0;

    // Whether the device has an output stream; the physical formats are those of its first.
    virtual bool hasOutputStream(DeviceId device) = 0;
    virtual std::optional<StreamFormat> physicalFormat(DeviceId device) = 0;
    virtual std::vector<RangedStreamFormat> availablePhysicalFormats(DeviceId device) = 0;
    virtual void writePhysicalFormat(DeviceId device, const StreamFormat& format) = 0;

    // The process id that has exclusive access to the device, or -1 when none or unreadable.
    virtual int exclusiveOwner(DeviceId device) = 0;
    // Takes exclusive access for this process (`pid` is this process) or gives it back (-1).
    virtual void writeExclusiveOwner(DeviceId device, int pid) = 0;

    // Volume controls: element 0 is the main control, 1 and 2 the first two channels.
    virtual bool hasVolume(DeviceId device, int element) = 0;
    virtual bool isVolumeSettable(DeviceId device, int element) = 0;
    virtual std::optional<float> volume(DeviceId device, int element) = 0;
    virtual void writeVolume(DeviceId device, int element, float value) = 0;

    // Opens a stream on the device that calls `render` with `context` once started; a device that
    // does not answer in time fails it with -ETIMEDOUT ("open").
    virtual std::expected<std::unique_ptr<OutputStream>, StreamFailure> openStream(
        DeviceId device, const ClientFormat& format, RenderCallback render, void* context) = 0;

    // The clock that device control and the output's drain poll with.
    virtual Clock& clock() = 0;
    // This process's id, as `exclusiveOwner` reports it.
    virtual int processId() = 0;
};

}  // namespace quillet::playback
