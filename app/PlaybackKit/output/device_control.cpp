// The operations of AudioDevice that change the hardware: exclusive access, nominal rate,
// physical format and volume.
#include <algorithm>
#include <chrono>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/clock.hpp"

namespace quillet::playback {

namespace {

// Pause between two reads of the device while a change is awaited, so a change is noticed at most
// about this long after it lands.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Longest wait for a written physical format to show up when it is read back.
constexpr auto kFormatConfirmTime = std::chrono::seconds(1);

// Converts to whole ticks of the clock; a fraction of a tick is dropped.
Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

// Asks the system afresh on each call. -1 means that no process holds the device; otherwise it is
// the holder's process id.
int AudioDevice::hogModeOwner() const {
    return system_->exclusiveOwner(id_);
}

bool AudioDevice::isHoggedByThisProcess() const {
    return hogModeOwner() == system_->processId();
}

// Writes only when the device is free, then reads the owner back: another process may have got in
// between the check and the write, so the last read decides the answer.
bool AudioDevice::takeHogMode() const {
    const int self = system_->processId();
    if (hogModeOwner() == self) return true;
    if (hogModeOwner() != -1) return false;
    system_->writeExclusiveOwner(id_, self);
    return hogModeOwner() == self;
}

// Gives the device back by writing -1, but only when this process is the owner, so another
// holder's claim is never cleared.
void AudioDevice::releaseHogMode() const {
    if (hogModeOwner() == system_->processId()) system_->writeExclusiveOwner(id_, -1);
}

// Returns true only once the device reports the rate, or has no rate of its own to report. False
// means a refused write or a time-out; after a time-out the written request is not undone.
bool AudioDevice::setNominalSampleRate(double rate, double timeoutSeconds) const {
    if (nominalSampleRate() == rate) return true;
    if (!system_->writeNominalSampleRate(id_, rate)) return false;
    // A device without a rate of its own (a sound server's) takes the rate when a stream opens.
    if (!system_->nominalSampleRate(id_)) return true;
    Clock& clock = system_->clock();
    const Clock::TimePoint deadline = clock.now() + seconds(timeoutSeconds);
    // With a time-out of 0 the loop body never runs, and the answer is false even though the write
    // was accepted.
    while (clock.now() < deadline) {
        if (nominalSampleRate() == rate) return true;
        clock.sleepFor(kPollInterval);
    }
    return false;
}

// Both ends of an offered range count: 44100 to 48000 matches 48000. The result carries the asked
// rate in place of the offered format's own. Empty without an output stream.
std::vector<StreamFormat> AudioDevice::availablePhysicalFormats(double rate) const {
    std::vector<StreamFormat> result;
    if (!system_->hasOutputStream(id_)) return result;
    for (const RangedStreamFormat& offered : system_->availablePhysicalFormats(id_)) {
        if (offered.minimumRate <= rate && rate <= offered.maximumRate) {
            StreamFormat format = offered.format;
            format.sampleRate = rate;
            result.push_back(format);
        }
    }
    return result;
}

std::optional<StreamFormat> AudioDevice::setBestPhysicalFormat(double rate) const {
    std::optional<StreamFormat> best;
    for (const StreamFormat& candidate : availablePhysicalFormats(rate)) {
        // Only integer PCM can win, so a device that offers nothing else keeps its current format.
        if (!candidate.linearPCM || candidate.isFloat) continue;
        // The strict comparison keeps the first of equally deep formats.
        if (!best || candidate.bitsPerChannel > best->bitsPerChannel) best = candidate;
    }
    if (!best || !system_->hasOutputStream(id_)) return physicalFormat();

    const std::optional<StreamFormat> current = physicalFormat();
    // A deeper integer format at the right rate stays too: 32 bits running is kept when the best
    // offer is 24.
    if (current && !current->isFloat && current->bitsPerChannel >= best->bitsPerChannel &&
        current->sampleRate == rate) {
        return current;
    }
    system_->writePhysicalFormat(id_, *best);

    Clock& clock = system_->clock();
    const Clock::TimePoint deadline = clock.now() + kFormatConfirmTime;
    // The format is read before the deadline is checked, so at least one read follows the write. A
    // device that does not switch ends the loop after the confirmation time, and the caller gets
    // the format it really runs.
    while (true) {
        const std::optional<StreamFormat> now = physicalFormat();
        if (now && now->bitsPerChannel == best->bitsPerChannel) break;
        if (clock.now() >= deadline) break;
        clock.sleepFor(kPollInterval);
    }
    return physicalFormat();
}

// Element 0 is used alone when it can be set. Otherwise 1 and 2 are needed together, as one of
// them alone would change only part of the output.
std::vector<int> AudioDevice::volumeElements() const {
    auto settable = [this](int element) {
        return system_->hasVolume(id_, element) && system_->isVolumeSettable(id_, element);
    };
    if (settable(0)) return {0};
    if (settable(1) && settable(2)) return {1, 2};
    return {};
}

std::optional<float> AudioDevice::hardwareVolume() const {
    const std::vector<int> elements = volumeElements();
    if (elements.empty()) return std::nullopt;
    // With separate elements 1 and 2 this is the value of element 1; a different value on 2 is not
    // reported.
    return system_->volume(id_, elements.front());
}

// No value means leave the volume alone. Others are clamped, so 1.5 writes 1.0, and a device
// without settable elements gets no write.
void AudioDevice::setHardwareVolume(std::optional<float> volume) const {
    if (!volume) return;
    const float value = std::clamp(*volume, 0.0f, 1.0f);
    for (int element : volumeElements())
        system_->writeVolume(id_, element, value);
}

}  // namespace quillet::playback
