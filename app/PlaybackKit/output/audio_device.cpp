/*
 * Answers questions about output devices by turning the audio system's raw listings into small
 * values and passing later queries back to that system. The three lookups go through
 * outputDevices, so a device without output channels can't be found by default, uid or name. Id,
 * uid, name and transport are a snapshot from listing time, while rates, formats, volume and
 * liveness are read at the moment of the call.
 */
#include "app/PlaybackKit/output/audio_device.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "app/PlaybackKit/output/transport.hpp"
#include "core/text/unicode.hpp"

namespace quillet::playback {

AudioDevice::AudioDevice(AudioSystem& system, DeviceId id, std::string uid, std::string name,
                         std::uint32_t transportType)
    : system_(&system),
      id_(id),
      uid_(std::move(uid)),
      name_(std::move(name)),
      transportType_(transportType) {}

std::vector<AudioDevice> AudioDevice::outputDevices(AudioSystem& system) {
    std::vector<AudioDevice> result;
    for (DeviceListing& listing : system.devices()) {
        if (listing.outputChannels <= 0) continue;
        // The listing belongs to a temporary list, so its strings can be moved out. An absent
        // transport becomes 0.
        result.emplace_back(system, listing.id, std::move(listing.uid).value_or(""),
                            std::move(listing.name).value_or("Unknown"),
                            listing.transportType.value_or(0));
    }
    return result;
}

std::optional<AudioDevice> AudioDevice::defaultOutput(AudioSystem& system) {
    const std::optional<DeviceId> id = system.defaultOutputDevice();
    // None also results when the default is a device without output channels, because the search
    // below never meets its id.
    if (!id) return std::nullopt;
    for (AudioDevice& device : outputDevices(system)) {
        if (device.id() == *id) return std::move(device);
    }
    return std::nullopt;
}

std::optional<AudioDevice> AudioDevice::withUID(AudioSystem& system, std::string_view uid) {
    for (AudioDevice& device : outputDevices(system)) {
        if (device.uid() == uid) return std::move(device);
    }
    return std::nullopt;
}

std::optional<AudioDevice> AudioDevice::named(AudioSystem& system, std::string_view text) {
    // Lowered once, outside the loop. An empty text is found in any name and so picks the first
    // output device.
    const std::string wanted = text::to_lower(text);
    for (AudioDevice& device : outputDevices(system)) {
        if (text::to_lower(device.name()).find(wanted) != std::string::npos) {
            return std::move(device);
        }
    }
    return std::nullopt;
}

bool AudioDevice::isAlive() const {
    return system_->isAlive(id_);
}

std::string AudioDevice::transportName() const {
    return playback::transportName(transportType_);
}

double AudioDevice::nominalSampleRate() const {
    return system_->nominalSampleRate(id_).value_or(0.0);
}

std::vector<double> AudioDevice::availableSampleRates() const {
    std::vector<double> rates;
    for (const RateRange& range : system_->availableSampleRates(id_)) {
        rates.push_back(range.minimum);
    }
    return rates;
}

std::vector<double> AudioDevice::availableSampleRates(double sourceRate) const {
    const std::vector<RateRange> ranges = system_->availableSampleRates(id_);
    // Looks through the whole list first, because a later range may start at the source rate and
    // it would then appear twice.
    bool offered = std::any_of(ranges.begin(), ranges.end(), [sourceRate](const RateRange& r) {
        return r.minimum == sourceRate;
    });
    std::vector<double> rates;
    for (const RateRange& range : ranges) {
        rates.push_back(range.minimum);
        // With the range 11025 to 384000 and a source of 44100 this yields 11025, 44100. A
        // discrete rate has equal ends and can't pass the test. Setting the flag keeps overlapping
        // ranges from adding the rate again.
        if (!offered && range.minimum < sourceRate && sourceRate <= range.maximum) {
            rates.push_back(sourceRate);
            offered = true;
        }
    }
    return rates;
}

std::optional<StreamFormat> AudioDevice::physicalFormat() const {
    if (!system_->hasOutputStream(id_)) return std::nullopt;
    return system_->physicalFormat(id_);
}

bool AudioDevice::hasHardwareVolume() const {
    return system_->hasVolume(id_, 0) || system_->hasVolume(id_, 1);
}

bool AudioDevice::operator==(const AudioDevice& other) const {
    return id_ == other.id_ && uid_ == other.uid_ && name_ == other.name_ &&
           transportType_ == other.transportType_;
}

}  // namespace quillet::playback

// Mixes the same four fields that operator== compares, so equal devices hash equally; a field
// added to one must be considered in the other.
std::size_t std::hash<quillet::playback::AudioDevice>::operator()(
    const quillet::playback::AudioDevice& device) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::uint32_t>{}(device.id()));
    combine(std::hash<std::string>{}(device.uid()));
    combine(std::hash<std::string>{}(device.name()));
    combine(std::hash<std::uint32_t>{}(device.transportType()));
    return seed;
}
