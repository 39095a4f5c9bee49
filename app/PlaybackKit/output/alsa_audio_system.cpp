#include "app/PlaybackKit/output/alsa_audio_system.hpp"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>

#include "app/PlaybackKit/output/alsa_device_catalog.hpp"
#include "app/PlaybackKit/output/alsa_output_stream.hpp"
#include "app/PlaybackKit/output/alsa_pcm.hpp"
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"
#include "app/PlaybackKit/output/clock.hpp"

namespace quillet::playback {

struct AlsaAudioSystem::DeviceState {
    std::string cardId;
    int device = 0;
    // The open `hw:` handle while this process holds the device exclusively.
    std::shared_ptr<snd_pcm_t> exclusive;
    std::optional<double> nominalRate;
    std::optional<StreamFormat> physicalFormat;

    std::optional<alsa::PcmDevice> present() const {
        return alsa::findPlaybackDevice(cardId, device);
    }

    // What the device offers, read through the exclusive handle when held, else through a
    // short-lived one (nothing when another process has the device).
    alsa::Capabilities capabilities() const {
        if (exclusive) return alsa::probe(exclusive.get());
        auto pcm = alsa::openPlayback(alsa::hwName(cardId, device));
        if (!pcm) return {};
        return alsa::probe(pcm->get());
    }
};

namespace {

std::shared_ptr<snd_pcm_t> share(alsa::Pcm pcm) {
    return std::shared_ptr<snd_pcm_t>(pcm.release(), alsa::PcmCloser{});
}

// The deepest integer format offered at the rate; the first of equal depth.
std::optional<StreamFormat> deepestInteger(const std::vector<RangedStreamFormat>& formats,
                                           double rate) {
    std::optional<StreamFormat> best;
    for (const RangedStreamFormat& offered : formats) {
        if (offered.format.isFloat || rate < offered.minimumRate || rate > offered.maximumRate) {
            continue;
        }
        if (!best || offered.format.bitsPerChannel > best->bitsPerChannel) {
            best = offered.format;
            best->sampleRate = rate;
        }
    }
    return best;
}

}  // namespace

AlsaAudioSystem::AlsaAudioSystem() = default;
AlsaAudioSystem::~AlsaAudioSystem() = default;

AlsaAudioSystem::DeviceState* AlsaAudioSystem::state(DeviceId device) {
    const auto found = states_.find(device);
    return found == states_.end() ? nullptr : found->second.get();
}

DeviceId AlsaAudioSystem::idFor(const std::string& cardId, int device) {
    for (auto& [id, known] : states_) {
        if (known->cardId == cardId && known->device == device) return id;
    }
    auto fresh = std::make_unique<DeviceState>();
    fresh->cardId = cardId;
    fresh->device = device;
    const DeviceId id = nextId_++;
    states_[id] = std::move(fresh);
    return id;
}

std::vector<DeviceListing> AlsaAudioSystem::devices() {
    const std::vector<alsa::PcmDevice> found = alsa::listPlaybackDevices();
    std::lock_guard guard(mutex_);
    std::vector<DeviceListing> listings;
    for (const alsa::PcmDevice& device : found) {
        listings.push_back({idFor(device.cardId, device.device),
                            alsa::hwName(device.cardId, device.device), alsa::displayName(device),
                            alsa::transportOf(device), 2});
    }
    return listings;
}

std::optional<DeviceId> AlsaAudioSystem::defaultOutputDevice() {
    const std::vector<DeviceListing> listed = devices();
    if (listed.empty()) return std::nullopt;
    return listed.front().id;
}

bool AlsaAudioSystem::isAlive(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known != nullptr && known->present().has_value();
}

std::optional<double> AlsaAudioSystem::nominalSampleRate(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return std::nullopt;
    return known->nominalRate;
}

bool AlsaAudioSystem::writeNominalSampleRate(DeviceId device, double rate) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return false;
    const alsa::Capabilities offered = known->capabilities();
    const bool takes = std::any_of(offered.rates.begin(), offered.rates.end(),
                                   [rate](const RateRange& r) { return r.contains(rate); });
    if (!takes && known->exclusive) return false;
    // A device another process holds cannot be probed; shared mode resamples to it anyway.
    if (!takes && !offered.rates.empty()) return false;
    known->nominalRate = rate;
    return true;
}

std::vector<RateRange> AlsaAudioSystem::availableSampleRates(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known ? known->capabilities().rates : std::vector<RateRange>{};
}

bool AlsaAudioSystem::hasOutputStream(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known != nullptr && known->present().has_value();
}

std::optional<StreamFormat> AlsaAudioSystem::physicalFormat(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return std::nullopt;
    if (known->physicalFormat) return known->physicalFormat;
    const alsa::Capabilities offered = known->capabilities();
    if (offered.formats.empty()) return std::nullopt;
    return deepestInteger(offered.formats,
                          known->nominalRate.value_or(offered.formats[0].minimumRate));
}

std::vector<RangedStreamFormat> AlsaAudioSystem::availablePhysicalFormats(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known ? known->capabilities().formats : std::vector<RangedStreamFormat>{};
}

void AlsaAudioSystem::writePhysicalFormat(DeviceId device, const StreamFormat& format) {
    std::lock_guard guard(mutex_);
    if (DeviceState* known = state(device)) known->physicalFormat = format;
}

int AlsaAudioSystem::exclusiveOwner(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return -1;
    if (known->exclusive) return processId();
    const auto present = known->present();
    return present ? alsa::openerOf(*present) : -1;
}

void AlsaAudioSystem::writeExclusiveOwner(DeviceId device, int pid) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return;
    if (pid != processId()) {
        known->exclusive.reset();
        return;
    }
    if (known->exclusive) return;
    if (auto pcm = alsa::openPlayback(alsa::hwName(known->cardId, known->device))) {
        known->exclusive = share(std::move(*pcm));
    }
}

bool AlsaAudioSystem::hasVolume(DeviceId device, int element) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    const auto present = known ? known->present() : std::nullopt;
    return present && alsa::hasMixerVolume(*present, element);
}

// ALSA playback volumes are always writable.
bool AlsaAudioSystem::isVolumeSettable(DeviceId device, int element) {
    return hasVolume(device, element);
}

std::optional<float> AlsaAudioSystem::volume(DeviceId device, int element) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    const auto present = known ? known->present() : std::nullopt;
    return present ? alsa::mixerVolume(*present, element) : std::nullopt;
}

void AlsaAudioSystem::writeVolume(DeviceId device, int element, float value) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (const auto present = known ? known->present() : std::nullopt) {
        alsa::writeMixerVolume(*present, element, value);
    }
}

std::expected<std::unique_ptr<OutputStream>, StreamFailure> AlsaAudioSystem::openStream(
    DeviceId device, const ClientFormat& format, RenderCallback render, void* context) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr || !known->present()) {
        return std::unexpected(StreamFailure{-ENODEV, "set device"});
    }
    std::shared_ptr<snd_pcm_t> pcm;
    AlsaSampleLayout layout = format.integer32 ? AlsaSampleLayout::s32 : AlsaSampleLayout::float32;
    if (known->exclusive) {
        pcm = known->exclusive;
        std::optional<StreamFormat> chosen = known->physicalFormat;
        if (!chosen || chosen->sampleRate != format.sampleRate) {
            chosen = deepestInteger(alsa::probe(pcm.get()).formats, format.sampleRate);
        }
        if (!chosen) return std::unexpected(StreamFailure{-EINVAL, "format"});
        layout = layoutOf(*chosen).value_or(AlsaSampleLayout::s32);
    } else {
        auto opened = alsa::openPlayback(alsa::sharedName(known->cardId, known->device));
        if (!opened) return std::unexpected(StreamFailure{opened.error(), "set device"});
        pcm = share(std::move(*opened));
    }
    auto stream = alsa::AlsaOutputStream::open(std::move(pcm), format, layout, render, context);
    if (!stream) return std::unexpected(stream.error());
    return std::unique_ptr<OutputStream>(std::move(*stream));
}

Clock& AlsaAudioSystem::clock() {
    return systemClock();
}

int AlsaAudioSystem::processId() {
    return static_cast<int>(::getpid());
}

}  // namespace quillet::playback
