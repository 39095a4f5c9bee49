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
    bool systemDefault = false;  // ALSA's `default` PCM rather than a card's device
    std::string cardId;
    int device = 0;
    // The open `hw:` handle while this process holds the device exclusively.
    std::shared_ptr<snd_pcm_t> exclusive;
    std::optional<double> nominalRate;
    std::optional<StreamFormat> physicalFormat;
    // The rates the shared path runs, read when a stream opens or when asked for the first time.
    std::optional<std::vector<RateRange>> sharedRates;
    // The format the shared path runs the device at, as the last stream opened on it negotiated
    // (what dmix or the sound server was set up with, which a probe of the `hw:` device does not
    // tell); none before a stream opened.
    std::optional<StreamFormat> sharedFormat;

    std::string sharedName() const {
        return systemDefault ? std::string(kSystemDefaultUID) : alsa::sharedName(cardId, device);
    }

    std::optional<alsa::PcmDevice> present() const {
        return alsa::findPlaybackDevice(cardId, device);
    }

    // What the device offers, read through the exclusive handle when held, else through a
    // short-lived one (nothing when another process has the device).
    alsa::Capabilities capabilities() const {
        if (systemDefault) return {};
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

AlsaAudioSystem::AlsaAudioSystem() {
    auto fallback = std::make_unique<DeviceState>();
    fallback->systemDefault = true;
    systemDefault_ = nextId_++;
    states_[systemDefault_] = std::move(fallback);
}

AlsaAudioSystem::~AlsaAudioSystem() = default;

AlsaAudioSystem::DeviceState* AlsaAudioSystem::state(DeviceId device) {
    const auto found = states_.find(device);
    return found == states_.end() ? nullptr : found->second.get();
}

DeviceId AlsaAudioSystem::idFor(const std::string& cardId, int device) {
    for (auto& [id, known] : states_) {
        if (!known->systemDefault && known->cardId == cardId && known->device == device) return id;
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
    listings.push_back({systemDefault_, std::string(kSystemDefaultUID), "System Default", 0, 2});
    for (const alsa::PcmDevice& device : found) {
        listings.push_back({idFor(device.cardId, device.device),
                            alsa::hwName(device.cardId, device.device), alsa::displayName(device),
                            alsa::transportOf(device), 2});
    }
    return listings;
}

std::optional<DeviceId> AlsaAudioSystem::defaultOutputDevice() {
    return systemDefault_;
}

bool AlsaAudioSystem::isAlive(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known != nullptr && (known->systemDefault || known->present().has_value());
}

std::vector<RateRange> AlsaAudioSystem::sharedRates(DeviceState& known) {
    if (!known.sharedRates) {
        // Read once (a path that cannot open now is read again when a stream opens), so that the
        // route and signal path, asked for every tick, never open the device themselves.
        auto pcm = alsa::openPlayback(known.sharedName());
        known.sharedRates = pcm ? alsa::nativeRates(pcm->get()) : std::vector<RateRange>{};
    }
    return *known.sharedRates;
}

// The system default has no rate to set: it runs one fixed rate, or takes any rate of a range
// when a stream opens (then it has none of its own).
std::optional<double> AlsaAudioSystem::nominalSampleRate(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return std::nullopt;
    if (known->systemDefault) {
        const std::vector<RateRange> rates = sharedRates(*known);
        if (rates.size() == 1 && rates[0].minimum == rates[0].maximum) return rates[0].minimum;
        return std::nullopt;
    }
    return known->nominalRate;
}

bool AlsaAudioSystem::writeNominalSampleRate(DeviceId device, double rate) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return false;
    if (known->systemDefault) {
        const std::vector<RateRange> rates = sharedRates(*known);
        return rates.empty() || std::any_of(rates.begin(), rates.end(), [rate](const RateRange& r) {
                   return r.contains(rate);
               });
    }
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
    if (known == nullptr) return {};
    if (known->systemDefault) return sharedRates(*known);
    return known->capabilities().rates;
}

bool AlsaAudioSystem::hasOutputStream(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    return known != nullptr && (known->systemDefault || known->present().has_value());
}

std::optional<StreamFormat> AlsaAudioSystem::physicalFormat(DeviceId device) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr) return std::nullopt;
    if (!known->exclusive) return known->sharedFormat;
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
    if (known == nullptr || known->systemDefault) return -1;
    if (known->exclusive) return processId();
    const auto present = known->present();
    return present ? alsa::openerOf(*present) : -1;
}

void AlsaAudioSystem::writeExclusiveOwner(DeviceId device, int pid) {
    std::lock_guard guard(mutex_);
    DeviceState* known = state(device);
    if (known == nullptr || known->systemDefault) return;  // always shared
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
    if (known == nullptr || (!known->systemDefault && !known->present())) {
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
        auto opened = alsa::openPlayback(known->sharedName());
        if (!opened) {
            known->sharedRates.reset();
            return std::unexpected(StreamFailure{opened.error(), "set device"});
        }
        known->sharedRates = alsa::nativeRates(opened->get());
        pcm = share(std::move(*opened));
    }
    const auto rate = known->exclusive ? alsa::AlsaOutputStream::Rate::exact
                                       : alsa::AlsaOutputStream::Rate::nearest;
    auto stream =
        alsa::AlsaOutputStream::open(std::move(pcm), format, layout, render, context, rate);
    if (!stream) return std::unexpected(stream.error());
    if (!known->exclusive) known->sharedFormat = (*stream)->deviceFormat();
    return std::unique_ptr<OutputStream>(std::move(*stream));
}

Clock& AlsaAudioSystem::clock() {
    return systemClock();
}

int AlsaAudioSystem::processId() {
    return static_cast<int>(::getpid());
}

}  // namespace quillet::playback
